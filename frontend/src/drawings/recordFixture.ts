// A stored drawing for the tests: a trend line of the default symbol unless told otherwise.

import type { DrawingRecord } from '../types';

export function drawingRecord(over: Partial<DrawingRecord> = {}): DrawingRecord {
  return {
    id: 'drw_1',
    symbol: '300750.SZ',
    layout_id: 'default',
    tool_type: 'trend_line',
    points: [],
    style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid' },
    locked: false,
    visible: true,
    created_at: 1,
    updated_at: 1,
    ...over,
  };
}
