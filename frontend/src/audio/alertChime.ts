// Two short sine tones when an alert fires; silent where the page has no audio.

type AudioCtor = new () => AudioContext;

function audioContextClass(): AudioCtor | undefined {
  const w = window as unknown as { AudioContext?: AudioCtor; webkitAudioContext?: AudioCtor };
  return w.AudioContext ?? w.webkitAudioContext;
}

function tone(ctx: AudioContext, frequency: number, startIn: number, length: number): void {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  const start = ctx.currentTime + startIn;
  const end = start + length;
  osc.type = 'sine';
  osc.frequency.value = frequency;
  gain.gain.setValueAtTime(0.001, start);
  gain.gain.exponentialRampToValueAtTime(0.16, start + 0.02);
  gain.gain.exponentialRampToValueAtTime(0.001, end);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(start);
  osc.stop(end + 0.02);
}

export function playAlertChime(): void {
  try {
    const Ctor = audioContextClass();
    if (!Ctor) return;
    const ctx = new Ctor();
    tone(ctx, 880, 0, 0.14);
    tone(ctx, 1174.66, 0.15, 0.22);
    setTimeout(() => {
      ctx.close().catch(() => {});
    }, 600);
  } catch {
    /* no sound */
  }
}
