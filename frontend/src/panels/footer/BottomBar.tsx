import { CalendarDays, Ellipsis, FlaskConical } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useDismiss } from '../../ui/useDismiss';
import { useNarrowLayout } from '../../ui/useNarrowLayout';
import { appStore, useAppStore } from '../../store/appStore';
import '../../ui/panel.css';
import './footer.css';

export const RANGE_PRESETS: readonly { id: string; label: string }[] = [
  { id: '1D', label: '1天' },
  { id: '5D', label: '5天' },
  { id: '1M', label: '1个月' },
  { id: '3M', label: '3个月' },
  { id: '6M', label: '6个月' },
  { id: 'YTD', label: 'YTD' },
  { id: '1Y', label: '1年' },
  { id: '5Y', label: '5年' },
  { id: 'ALL', label: '全部' },
];

const CLOCK = new Intl.DateTimeFormat('zh-CN', {
  timeZone: 'Asia/Shanghai',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});

export const chinaClock = (ms: number) => `${CLOCK.format(ms)} UTC+8`;

function Clock() {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return <span className="footer-clock">{chinaClock(now)}</span>;
}

// How many presets, from the first, fit in `room` px beside the fixed calendar button: all
// when they do, else as many as leave room for the "more" button that lists the rest.
export function presetsThatFit(widths: readonly number[], room: number, moreWidth: number, gap: number): number {
  const total = widths.reduce((sum, w) => sum + w + gap, 0);
  if (total <= room) return widths.length;
  let used = moreWidth + gap;
  let k = 0;
  while (k < widths.length && used + widths[k] + gap <= room) used += widths[k++] + gap;
  return k;
}

const GAP = 2;

// The presets that do not fit, in a menu that opens upward from its button.
function MorePresets({ presets }: { presets: readonly { id: string; label: string }[] }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(menu, close, open, button);
  const r = open ? button.current?.getBoundingClientRect() : undefined;
  return (
    <>
      <button
        ref={button}
        type="button"
        className={`flat-toggle footer-button footer-icon footer-more${open ? ' on' : ''}`}
        title="更多范围"
        aria-label="更多范围"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Ellipsis size={14} />
      </button>
      {open && r && (
        <div
          ref={menu}
          className="popover menu footer-more-menu"
          data-testid="footer-more-menu"
          style={{ left: r.left, bottom: window.innerHeight - r.top + 4 }}
        >
          {presets.map((p) => (
            <button
              key={p.id}
              type="button"
              className="menu-item"
              onClick={() => {
                appStore.getState().requestRange(p.id);
                close();
              }}
            >
              {p.label}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

export function BottomBar() {
  const narrow = useNarrowLayout();
  const testerOpen = useAppStore((s) => s.showStrategyTester);
  const strategies = useAppStore((s) => s.mountedScripts.filter((o) => o.strategy !== null).length);
  const bar = useRef<HTMLElement>(null);
  const [shown, setShown] = useState(RANGE_PRESETS.length);

  // Presets that do not fit beside the tester switch and the clock move into the menu.
  // Every preset stays rendered (the hidden ones out of sight) so that its width is known.
  useLayoutEffect(() => {
    const el = bar.current;
    if (!el) return;
    const fit = () => {
      const presets = [...el.querySelectorAll<HTMLElement>('.footer-preset')].map((b) => b.offsetWidth);
      const fixed = [...el.children].filter((c) => !c.classList.contains('footer-ranges') && !c.classList.contains('spacer'));
      const style = getComputedStyle(el);
      const sep = el.querySelector<HTMLElement>('.footer-sep');
      const sepMargins = sep ? parseFloat(getComputedStyle(sep).marginLeft) + parseFloat(getComputedStyle(sep).marginRight) : 0;
      const calendar = el.querySelector<HTMLElement>('.footer-calendar')?.offsetWidth ?? 0;
      const more = el.querySelector<HTMLElement>('.footer-more')?.offsetWidth || 30;
      const room =
        el.clientWidth -
        parseFloat(style.paddingLeft) -
        parseFloat(style.paddingRight) -
        fixed.reduce((sum, c) => sum + (c as HTMLElement).offsetWidth + GAP, 0) -
        sepMargins -
        GAP * 2 -
        calendar;
      setShown(presetsThatFit(presets, room, more, GAP));
    };
    fit();
    const ro = new ResizeObserver(fit);
    ro.observe(el);
    return () => ro.disconnect();
  }, [narrow]);

  if (narrow) return null;
  const s = appStore.getState();
  return (
    <footer ref={bar} className="bottom-bar" data-testid="bottom-bar">
      <div className="footer-ranges">
        {RANGE_PRESETS.map((p, i) => (
          <button
            key={p.id}
            type="button"
            className={`flat-toggle footer-button footer-preset${i < shown ? '' : ' footer-stashed'}`}
            aria-hidden={i < shown ? undefined : true}
            tabIndex={i < shown ? undefined : -1}
            onClick={() => s.requestRange(p.id)}
          >
            {p.label}
          </button>
        ))}
        {shown < RANGE_PRESETS.length && <MorePresets presets={RANGE_PRESETS.slice(shown)} />}
        <button type="button" className="flat-toggle footer-button footer-icon footer-calendar" title="跳转至指定日期" onClick={() => s.requestRange('ALL')}>
          <CalendarDays size={14} />
        </button>
      </div>
      <span className="footer-sep" />
      <button
        type="button"
        className={`flat-toggle footer-button footer-tester${testerOpen ? ' on' : ''}`}
        aria-pressed={testerOpen}
        onClick={() => s.setShowStrategyTester(!testerOpen)}
      >
        <FlaskConical size={13} />
        策略测试器
        {strategies > 0 && <span className="footer-badge">{strategies}</span>}
      </button>
      <span className="spacer" />
      <Clock />
    </footer>
  );
}
