import { CalendarDays, FlaskConical } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useNarrowLayout } from '../../shell/useNarrowLayout';
import { appStore, useAppStore } from '../../store/appStore';
import '../common/panel.css';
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

export function BottomBar() {
  const narrow = useNarrowLayout();
  const testerOpen = useAppStore((s) => s.showStrategyTester);
  const strategies = useAppStore((s) => s.mountedScripts.filter((o) => o.strategy !== null).length);
  if (narrow) return null;
  const s = appStore.getState();
  return (
    <footer className="bottom-bar" data-testid="bottom-bar">
      <div className="footer-ranges no-scrollbar">
        {RANGE_PRESETS.map((p) => (
          <button key={p.id} type="button" className="flat-toggle footer-button" onClick={() => s.requestRange(p.id)}>
            {p.label}
          </button>
        ))}
        <button type="button" className="flat-toggle footer-button footer-icon" title="跳转至指定日期" onClick={() => s.requestRange('ALL')}>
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
