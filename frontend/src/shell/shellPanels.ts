// The toolbars and panels around the chart. The first chart paints without them, so their
// code is fetched and run once it has (their styles stay in the page's stylesheet: their
// places are held from the first frame).
export { TopToolbar } from '../toolbar/TopToolbar';
export { DrawingToolbar } from '../drawings/DrawingToolbar';
export { RightPanel } from '../panels/rightpanel/RightPanel';
export { BottomBar } from '../panels/footer/BottomBar';
export { MobileTabBar } from './MobileTabBar';
export { AlertToasts } from './AlertToasts';
export { UpdateNotice } from './UpdateNotice';
