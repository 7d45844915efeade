import { Bell, ChartCandlestick, CodeXml, PenTool, Star, type LucideIcon } from 'lucide-react';
import { useAppStore } from '../store/appStore';
import { alertBadgeText } from '../ui/alertBadge';

export type MobileTab = 'chart' | 'watchlist' | 'drawings' | 'pine' | 'alerts';

const TABS: { id: MobileTab; label: string; icon: LucideIcon }[] = [
  { id: 'chart', label: '图表', icon: ChartCandlestick },
  { id: 'watchlist', label: '自选', icon: Star },
  { id: 'drawings', label: '画线', icon: PenTool },
  { id: 'pine', label: 'Pine', icon: CodeXml },
  { id: 'alerts', label: '警报', icon: Bell },
];

export function MobileTabBar({ tab, onSelect }: { tab: MobileTab; onSelect(tab: MobileTab): void }) {
  const enabledAlerts = useAppStore((s) => s.alerts.filter((a) => a.enabled).length);
  const badge = alertBadgeText(enabledAlerts);
  return (
    <nav className="mobile-tab-bar" data-testid="mobile-tab-bar">
      {TABS.map(({ id, label, icon: Icon }) => (
        <button key={id} type="button" className={`mobile-tab${tab === id ? ' active' : ''}`} aria-pressed={tab === id} onClick={() => onSelect(id)}>
          <span className="mobile-tab-icon">
            <Icon size={20} />
            {id === 'alerts' && badge && <span className="mobile-tab-badge">{badge}</span>}
          </span>
          <span>{label}</span>
        </button>
      ))}
    </nav>
  );
}
