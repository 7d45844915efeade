import { BellRing, X } from 'lucide-react';
import { useAppStore } from '../store/appStore';

export function AlertToasts() {
  const toasts = useAppStore((s) => s.alertToasts);
  const dismiss = useAppStore((s) => s.dismissAlertToast);
  if (toasts.length === 0) return null;
  return (
    <div className="alert-toasts" role="status">
      {toasts.map((t) => (
        <div key={t.id} className="alert-toast" data-testid="alert-toast">
          <BellRing className="alert-toast-icon" size={16} />
          <div className="alert-toast-body">
            <div className="alert-toast-title">
              价格警报触发 · {t.name} ({t.symbol.split('.')[0]})
            </div>
            <div className="alert-toast-message">{t.message}</div>
          </div>
          <button type="button" className="icon-button" title="关闭" onClick={() => dismiss(t.id)}>
            <X size={14} />
          </button>
        </div>
      ))}
    </div>
  );
}
