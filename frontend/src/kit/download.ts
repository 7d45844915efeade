// Saves a file the user asked for (the chart screenshot, exported tables) through a
// download link. In browser mode the browser saves it; in the desktop window the host
// puts it in the user's download folder under a cleaned-up name.

export function saveBlob(blob: Blob, fileName: string, doc: Document = document): void {
  const url = URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  doc.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download has taken the bytes once the click has been handled.
    setTimeout(() => URL.revokeObjectURL(url), 30_000);
  }
}

export function saveCanvasAsPng(canvas: HTMLCanvasElement, fileName: string): Promise<void> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) {
        reject(new Error('the canvas gave no image'));
        return;
      }
      saveBlob(blob, fileName);
      resolve();
    }, 'image/png');
  });
}

// UTF-8 text with a byte-order mark (what spreadsheet programs expect of CSV files).
export function saveTextWithBom(text: string, fileName: string, type = 'text/csv;charset=utf-8'): void {
  saveBlob(new Blob(['\uFEFF', text], { type }), fileName);
}

export function screenshotFileName(ticker: string, timeframe: string, nowMs: number): string {
  return `${ticker}_${timeframe}_${nowMs}.png`;
}
