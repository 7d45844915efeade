// The drawing tools: every stored tool id with its label and how it is placed, the
// toolbar groups, the fly-out and favourite-bar labels, and the style a new drawing of a
// tool starts with.

import type { DrawingStyle } from '../types';

// How a tool is placed: n >= 1 clicks give n points; PATH_CLICKS is a polyline finished by
// a double-click or Enter; FREEHAND_CLICKS a stroke drawn by dragging; 0 not a drawing.
export const PATH_CLICKS = -1;
export const FREEHAND_CLICKS = -2;

export interface DrawingTool {
  id: string;
  label: string;
  clicks: number;
}

const tool = (id: string, label: string, clicks: number): DrawingTool => ({ id, label, clicks });

// The three tools that make no stored drawing.
export const TRANSIENT_TOOLS: readonly DrawingTool[] = [tool('crosshair', '十字光标', 0), tool('measure', '测量标尺', 2), tool('zoom_box', '框选放大', 2)];

// The 62 stored tool types, in toolbar order.
export const STORED_TOOLS: readonly DrawingTool[] = [
  tool('trend_line', '趋势线', 2),
  tool('ray', '射线', 2),
  tool('info_line', '信息线', 2),
  tool('extended_line', '扩展线', 2),
  tool('horizontal_line', '水平线', 1),
  tool('horizontal_ray', '水平射线', 1),
  tool('vertical_line', '垂直线', 1),
  tool('parallel_channel', '平行通道', 3),
  tool('pitchfork', '干草叉', 3),
  tool('fib_retracement', '斐波那契回撤', 2),
  tool('fib_extension', '斐波那契趋势扩展', 3),
  tool('fib_channel', '斐波那契通道', 3),
  tool('fib_time_zone', '斐波那契时区', 2),
  tool('fib_speed_fan', '斐波那契速度阻力扇', 2),
  tool('fib_trend_time', '斐波那契趋势时间', 3),
  tool('fib_circles', '斐波那契圈', 2),
  tool('fib_spiral', '斐波那契螺旋', 2),
  tool('fib_speed_arcs', '斐波那契速度阻力弧', 2),
  tool('fib_wedge', '斐波那契楔形', 3),
  tool('pitchfan', '倾斜扇形', 3),
  tool('gann_box', '江恩箱', 2),
  tool('gann_square_fixed', '固定江恩正方', 2),
  tool('gann_square', '江恩正方', 2),
  tool('gann_fan', '江恩扇', 2),
  tool('harmonic_xabcd', 'XABCD形态', 5),
  tool('cypher_pattern', '赛福形态', 5),
  tool('head_shoulders', '头肩形态', 7),
  tool('abcd_pattern', 'ABCD形态', 4),
  tool('triangle_pattern', '三角形态', 4),
  tool('three_drives', '三驱形态', 7),
  tool('elliott_wave', '艾略特脉冲波 (1·2·3·4·5)', 6),
  tool('elliott_correction', '艾略特修正浪 (A·B·C)', 4),
  tool('elliott_triangle', '艾略特三角波 (A·B·C·D·E)', 6),
  tool('elliott_double_combo', '艾略特双重组合浪 (W·X·Y)', 4),
  tool('elliott_triple_combo', '艾略特三重组合浪 (W·X·Y·X·Z)', 6),
  tool('cyclic_lines', '循环线', 2),
  tool('time_cycles', '时间循环', 2),
  tool('sine_line', '正弦线', 2),
  tool('long_position', '多头头寸', 1),
  tool('short_position', '空头头寸', 1),
  tool('forecast', '仓位预测', 2),
  tool('bars_pattern', 'K线形态', 2),
  tool('ghost_feed', '模拟K线', 2),
  tool('projection', '扇形', 3),
  tool('anchored_vwap', '锚定VWAP', 1),
  tool('frvp', '固定范围成交量分布图', 2),
  tool('anchored_vp', '锚定成交量分布图', 1),
  tool('price_range', '价格范围', 2),
  tool('date_range', '日期范围', 2),
  tool('date_price_range', '日期和价格范围', 2),
  tool('brush', '画笔', FREEHAND_CLICKS),
  tool('highlighter', '荧光笔', FREEHAND_CLICKS),
  tool('rectangle', '矩形', 2),
  tool('ellipse', '圆与椭圆', 2),
  tool('triangle', '三角形', 3),
  tool('path', '折线路径', PATH_CLICKS),
  tool('arrow_line', '箭头线', 2),
  tool('arrow_up', '向上箭头', 1),
  tool('arrow_down', '向下箭头', 1),
  tool('text_note', '文字标注', 1),
  tool('price_label', '价格标签', 1),
  tool('callout', '气泡标注', 2),
];

export const DRAWING_TOOLS: readonly DrawingTool[] = [...TRANSIENT_TOOLS, ...STORED_TOOLS];

const BY_ID: ReadonlyMap<string, DrawingTool> = new Map(DRAWING_TOOLS.map((t) => [t.id, t]));

// The catalogue label of a tool id; nothing for an unknown id (callers show the id).
export function toolLabel(id: string): string | undefined {
  return BY_ID.get(id)?.label;
}

// How many clicks create a tool; 0 for an unknown id.
export function toolClicks(id: string): number {
  return BY_ID.get(id)?.clicks ?? 0;
}

export const isStoredTool = (id: string): boolean => BY_ID.has(id) && !TRANSIENT_TOOLS.some((t) => t.id === id);

// Fly-out labels where they differ from the catalogue label.
export const TOOL_MENU_LABELS: Readonly<Record<string, string>> = {
  ray: '射线（向右延伸）',
  info_line: '信息线（含价差/角度）',
  extended_line: '扩展线（双向延伸）',
  horizontal_line: '水平支撑/阻力线',
  vertical_line: '垂直时间线',
  pitchfork: '干草叉 Pitchfork',
  pitchfan: '倾斜扇形 Pitchfan',
  long_position: '多头仓位',
  short_position: '空头仓位',
  brush: '画笔（自由涂鸦）',
  highlighter: '荧光笔（宽半透明）',
  rectangle: '矩形区域',
  path: '折线路径（双击完成）',
  arrow_up: '向上箭头标记',
  arrow_down: '向下箭头标记',
  callout: '气泡标注 Callout',
};

export const menuLabel = (id: string): string => TOOL_MENU_LABELS[id] ?? toolLabel(id) ?? id;

// Labels of the favourite-tools bar; a tool without one shows its catalogue label.
export const TOOL_SHORT_LABELS: Readonly<Record<string, string>> = {
  trend_line: '趋势线',
  ray: '射线',
  info_line: '信息线',
  extended_line: '扩展线',
  horizontal_line: '水平线',
  horizontal_ray: '水平射',
  vertical_line: '垂直线',
  parallel_channel: '平行通',
  pitchfork: '干草叉',
  fib_retracement: '斐波回',
  fib_extension: '斐波扩',
  fib_channel: '斐波通',
  fib_time_zone: '斐波时',
  fib_speed_fan: '斐波扇',
  fib_trend_time: '趋势时',
  fib_circles: '斐波圈',
  fib_spiral: '斐波螺',
  fib_speed_arcs: '斐波弧',
  fib_wedge: '斐波楔',
  pitchfan: '倾斜扇',
  gann_box: '江恩箱',
  gann_square_fixed: '定正方',
  gann_square: '江恩方',
  gann_fan: '江恩扇',
  harmonic_xabcd: '谐波',
  head_shoulders: '头肩',
  abcd_pattern: 'ABCD',
  elliott_wave: '波浪',
  long_position: '做多',
  short_position: '做空',
  anchored_vwap: 'VWAP',
  frvp: 'FRVP',
  price_range: '价差',
  date_range: '时间',
  date_price_range: '价时框',
  brush: '画笔',
  highlighter: '荧光笔',
  rectangle: '矩形',
  ellipse: '椭圆',
  triangle: '三角',
  path: '折线',
  arrow_line: '箭头线',
  arrow_up: '上箭头',
  arrow_down: '下箭头',
  text_note: '文字',
  price_label: '价签',
  callout: '气泡',
};

export const shortLabel = (id: string): string => TOOL_SHORT_LABELS[id] ?? toolLabel(id) ?? id;

export interface ToolGroupItem {
  tool: string;
  // A section heading shown above this item in the fly-out.
  heading?: string;
}

export interface ToolGroup {
  key: string;
  title: string;
  defaultTool: string;
  items: readonly ToolGroupItem[];
}

const items = (...ids: string[]): ToolGroupItem[] => ids.map((t) => ({ tool: t }));
const section = (heading: string, ...ids: string[]): ToolGroupItem[] => {
  const list = items(...ids);
  list[0] = { ...list[0], heading };
  return list;
};

export const TOOL_GROUPS: readonly ToolGroup[] = [
  {
    key: 'lines',
    title: '趋势线与通道',
    defaultTool: 'trend_line',
    items: items('trend_line', 'ray', 'info_line', 'extended_line', 'horizontal_line', 'horizontal_ray', 'vertical_line', 'parallel_channel', 'pitchfork'),
  },
  {
    key: 'fib_gann',
    title: '斐波那契与江恩',
    defaultTool: 'fib_retracement',
    items: [
      ...section(
        '斐波那契',
        'fib_retracement',
        'fib_extension',
        'fib_channel',
        'fib_time_zone',
        'fib_speed_fan',
        'fib_trend_time',
        'fib_circles',
        'fib_spiral',
        'fib_speed_arcs',
        'fib_wedge',
        'pitchfan',
      ),
      ...section('江恩', 'gann_box', 'gann_square_fixed', 'gann_square', 'gann_fan'),
    ],
  },
  {
    key: 'patterns',
    title: '图表形态、波浪与循环',
    defaultTool: 'harmonic_xabcd',
    items: [
      ...section('图表形态', 'harmonic_xabcd', 'cypher_pattern', 'head_shoulders', 'abcd_pattern', 'triangle_pattern', 'three_drives'),
      ...section('艾略特波浪', 'elliott_wave', 'elliott_correction', 'elliott_triangle', 'elliott_double_combo', 'elliott_triple_combo'),
      ...section('循环', 'cyclic_lines', 'time_cycles', 'sine_line'),
    ],
  },
  {
    key: 'position_measure',
    title: '预测、成交量与测量',
    defaultTool: 'long_position',
    items: [
      ...section('预测', 'long_position', 'short_position', 'forecast', 'bars_pattern', 'ghost_feed', 'projection'),
      ...section('基于成交量', 'anchored_vwap', 'frvp', 'anchored_vp'),
      ...section('测量', 'price_range', 'date_range', 'date_price_range'),
    ],
  },
  {
    key: 'brush_shapes',
    title: '画笔与几何图形',
    defaultTool: 'brush',
    items: items('brush', 'highlighter', 'rectangle', 'ellipse', 'triangle', 'path', 'arrow_line', 'arrow_up', 'arrow_down'),
  },
  {
    key: 'annotations',
    title: '文字与价格标注',
    defaultTool: 'text_note',
    items: items('text_note', 'price_label', 'callout'),
  },
];

export const groupOfTool = (id: string): ToolGroup | undefined => TOOL_GROUPS.find((g) => g.items.some((i) => i.tool === id));

// ---- styles ----

export const BASE_STYLE: Readonly<DrawingStyle> = { color: '#2962ff', lineWidth: 2, lineStyle: 'solid' };

// What a new drawing of a tool starts with, over the base style.
export const CREATION_STYLES: Readonly<Record<string, Partial<DrawingStyle>>> = {
  text_note: { color: '#2962ff', lineWidth: 2, fontSize: 20, text: '' },
  callout: { color: '#2962ff', lineWidth: 2, text: '重点标注' },
  arrow_up: { color: '#089981', lineWidth: 2 },
  arrow_down: { color: '#f23645', lineWidth: 2 },
  brush: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid' },
  highlighter: { color: '#facc15', lineWidth: 14, lineStyle: 'solid' },
};

export const creationStyle = (id: string): Partial<DrawingStyle> => ({ ...(CREATION_STYLES[id] ?? {}) });

export const FONT_SIZES: readonly number[] = [10, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48];
export const STYLE_SWATCHES: readonly string[] = ['#2962ff', '#089981', '#f23645', '#f59e0b', '#a855f7', '#ec4899', '#38bdf8', '#787b86'];
