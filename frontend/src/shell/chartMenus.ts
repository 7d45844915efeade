// The chart's menus, its text-note editor and the drawings' style bar: none is needed for the
// first chart, so their code is fetched once it has painted and the page is idle, or at
// their first use if that comes sooner.
export { ChartContextMenu } from '../chart/ChartContextMenu';
export { PriceScaleList } from '../chart/PriceScaleList';
export { DrawingStyleBar } from '../drawings/DrawingStyleBar';
export { TextNoteEditor } from '../drawings/TextNoteEditor';
