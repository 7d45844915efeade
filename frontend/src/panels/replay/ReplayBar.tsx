import { LogOut, Pause, Play, StepForward } from 'lucide-react';
import { useEffect } from 'react';
import { appStore, useAppStore } from '../../store/appStore';
import { REPLAY_SPEEDS, replayInterval, replayProgress } from './replayText';
import './replay.css';

// Steps the replay on a timer while it plays.
function usePlayTimer(active: boolean, playing: boolean, speed: number) {
  useEffect(() => {
    if (!active || !playing) return;
    const timer = setInterval(() => appStore.getState().stepReplay(), replayInterval(speed));
    return () => clearInterval(timer);
  }, [active, playing, speed]);
}

// Reads only the replay's flags, so that outside replay neither a switch nor new bars
// render it.
export function ReplayBar() {
  const selecting = useAppStore((s) => s.replay.selectingCutPoint);
  const active = useAppStore((s) => s.replay.active);
  const playing = useAppStore((s) => s.replay.playing);
  const speed = useAppStore((s) => s.replay.speed);
  usePlayTimer(active, playing, speed);

  if (selecting) {
    return (
      <div className="replay-bar selecting" data-testid="replay-bar">
        <span className="replay-pulse pulse" />
        <span className="replay-hint">K 线回放选点：请在图表中点击任意历史 K 线作为回放起点</span>
        <span className="spacer" />
        <button type="button" className="btn btn-small" onClick={() => appStore.getState().exitReplay()}>
          取消选点 (Esc)
        </button>
      </div>
    );
  }
  if (!active) return null;
  return <ReplayControls />;
}

function ReplayControls() {
  const replay = useAppStore((s) => s.replay);
  const candles = useAppStore((s) => s.candles);
  const name = useAppStore((s) => s.activeSymbol.name);
  const s = appStore.getState();
  const n = candles.length;
  const cutoff = replay.cutoffIndex ?? 0;
  const max = Math.max(5, n - 1);
  return (
    <div className="replay-bar" data-testid="replay-bar">
      <span className="replay-label">K 线回放 · {name}</span>
      <button type="button" className="btn btn-small replay-play" onClick={() => s.toggleReplayPlay()}>
        {replay.playing ? <Pause size={13} /> : <Play size={13} />}
        {replay.playing ? '暂停' : '播放'}
      </button>
      <button type="button" className="btn btn-small" title="前进 1 根 K 线" disabled={cutoff >= n - 1} onClick={() => s.stepReplay()}>
        <StepForward size={13} />
        +1
      </button>
      <div className="replay-speeds">
        {REPLAY_SPEEDS.map((v) => (
          <button
            key={v}
            type="button"
            className={`replay-speed${replay.speed === v ? ' on' : ''}`}
            aria-pressed={replay.speed === v}
            onClick={() => s.setReplaySpeed(v)}
          >
            {v}x
          </button>
        ))}
      </div>
      <div className="replay-track">
        <input
          className="replay-slider"
          type="range"
          min={5}
          max={max}
          step={1}
          value={Math.min(max, Math.max(5, cutoff))}
          title="拖动回放进度"
          aria-label="拖动回放进度"
          onChange={(e) => s.setReplayCutoffIndex(Number(e.target.value))}
        />
        <span className="replay-progress" data-testid="replay-progress">
          {replayProgress(candles, cutoff)}
        </span>
      </div>
      <button type="button" className="btn btn-small replay-exit" onClick={() => s.exitReplay()}>
        <LogOut size={13} />
        退出回放
      </button>
    </div>
  );
}
