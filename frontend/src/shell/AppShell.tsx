import '../bridge/transport';

export function AppShell() {
  return <div className="app-shell" />;
}
