// The code area: a transparent text area over the coloured layer, with line numbers; the
// colouring is made of React text nodes only.

import { forwardRef, useMemo, useRef, type KeyboardEvent, type UIEvent } from 'react';
import { tokenizeLine } from '../pine/pineEditing';

interface Props {
  code: string;
  errorLine: number | null;
  placeholder: string;
  onChange(code: string): void;
  onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>): void;
  onCaret(): void;
}

export const PineCodeArea = forwardRef<HTMLTextAreaElement, Props>(function PineCodeArea({ code, errorLine, placeholder, onChange, onKeyDown, onCaret }, ref) {
  const layer = useRef<HTMLPreElement>(null);
  const gutter = useRef<HTMLDivElement>(null);
  const lines = useMemo(() => code.split('\n'), [code]);
  const onScroll = (e: UIEvent<HTMLTextAreaElement>) => {
    const { scrollTop, scrollLeft } = e.currentTarget;
    if (layer.current) layer.current.style.transform = `translate(${-scrollLeft}px, ${-scrollTop}px)`;
    if (gutter.current) gutter.current.style.transform = `translateY(${-scrollTop}px)`;
  };
  return (
    <div className="pine-code">
      <div className="pine-gutter" aria-hidden="true">
        <div ref={gutter}>
          {lines.map((_, i) => (
            <div key={i} className={i + 1 === errorLine ? 'pine-gutter-line error' : 'pine-gutter-line'}>
              {i + 1}
            </div>
          ))}
        </div>
      </div>
      <div className="pine-code-body">
        <pre ref={layer} className="pine-highlight" aria-hidden="true">
          {lines.map((line, i) => (
            <div key={i} className={i + 1 === errorLine ? 'pine-line error' : 'pine-line'}>
              {tokenizeLine(line).map((t, j) =>
                t.kind === 'plain' ? (
                  t.text
                ) : (
                  <span key={j} className={`tok-${t.kind}`}>
                    {t.text}
                  </span>
                ),
              )}
              {'\n'}
            </div>
          ))}
        </pre>
        <textarea
          ref={ref}
          className="pine-textarea"
          value={code}
          placeholder={placeholder}
          wrap="off"
          spellCheck={false}
          autoCapitalize="off"
          autoComplete="off"
          aria-label="Pine 源码"
          data-testid="pine-code"
          onChange={(e) => {
            onChange(e.target.value);
            onCaret();
          }}
          onKeyDown={onKeyDown}
          onKeyUp={onCaret}
          onClick={onCaret}
          onSelect={onCaret}
          onScroll={onScroll}
        />
      </div>
    </div>
  );
});
