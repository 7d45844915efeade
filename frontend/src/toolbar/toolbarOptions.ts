// The chart styles and split layouts the toolbar offers, in menu order.

import { ChartCandlestick, ChartLine, Columns2, Grid2x2, Rows2, Square, type LucideIcon } from 'lucide-react';
import type { SplitLayout } from '../store/sessionSlice';

export interface ChartStyleOption {
  id: string;
  label: string;
}

export const CHART_STYLES: readonly ChartStyleOption[] = [
  { id: 'candles', label: 'K线图' },
  { id: 'hollow', label: '空心K线' },
  { id: 'bars', label: '美国线' },
  { id: 'heikin_ashi', label: '平均K线 (Heikin Ashi)' },
  { id: 'line', label: '收盘线' },
  { id: 'area', label: '面积图' },
  { id: 'baseline', label: '基线图 (Baseline)' },
];

export const chartStyleIcon = (style: string): LucideIcon => (style === 'line' || style === 'area' ? ChartLine : ChartCandlestick);

export interface SplitLayoutOption {
  id: SplitLayout;
  label: string;
  icon: LucideIcon;
}

export const SPLIT_LAYOUTS: readonly SplitLayoutOption[] = [
  { id: '1', label: '单图', icon: Square },
  { id: '2h', label: '双图左右', icon: Columns2 },
  { id: '2v', label: '双图上下', icon: Rows2 },
  { id: '4', label: '四图同屏', icon: Grid2x2 },
];
