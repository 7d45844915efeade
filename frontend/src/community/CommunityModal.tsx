import { useState } from 'react';
import { COMMUNITY_PAGE_URL, COMMUNITY_QR_URL } from '../config/endpoints';
import { ModalHead } from '../ui/ModalHead';

export interface CommunityModalProps {
  open: boolean;
  onClose(): void;
}

// A fresh "t" on every load keeps a cached image from being reused.
const qrAddress = (t: number) => `${COMMUNITY_QR_URL}?t=${t}`;

function CommunityPanel({ onClose }: { onClose(): void }) {
  const [stamp, setStamp] = useState(() => Date.now());
  const [state, setState] = useState<'loading' | 'shown' | 'failed'>('loading');
  const reload = () => {
    setState('loading');
    setStamp(Date.now());
  };
  return (
    <div className="modal-backdrop community-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal community-modal" role="dialog" aria-modal="true" aria-label="Quorvel 交流群">
        <ModalHead onClose={onClose}>Quorvel 交流群</ModalHead>
        <div className="community-body">
          <div className="qr-frame">
            {state === 'failed' ? (
              <div className="qr-failed">
                暂未获取到群聊二维码
                <br />
                请确认已在网页上传或检查网络
              </div>
            ) : (
              <img
                key={stamp}
                src={qrAddress(stamp)}
                alt="Quorvel 交流群二维码"
                width={220}
                height={220}
                style={{ visibility: state === 'shown' ? 'visible' : 'hidden' }}
                onLoad={() => setState('shown')}
                onError={() => setState('failed')}
              />
            )}
          </div>
          <div className="community-hint">扫码加入交流群，获取版本更新与策略交流</div>
          <div className="community-actions">
            <button type="button" className="btn" onClick={reload}>
              刷新二维码
            </button>
            <button type="button" className="btn btn-primary" onClick={() => window.open(COMMUNITY_PAGE_URL, '_blank', 'noopener,noreferrer')}>
              网页查看
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}

export function CommunityModal({ open, onClose }: CommunityModalProps) {
  return open ? <CommunityPanel onClose={onClose} /> : null;
}
