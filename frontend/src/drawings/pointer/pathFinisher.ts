// Enter finishes the path being placed; the page's one keyboard handler asks the mounted
// chart's pointer layer through this.

let finisher: (() => boolean) | null = null;

export function registerPathFinisher(f: () => boolean): () => void {
  finisher = f;
  return () => {
    if (finisher === f) finisher = null;
  };
}

// Answers whether a path was added.
export const finishPathDraft = (): boolean => finisher?.() ?? false;
