/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { COMMUNITY_ORIGIN } from './src/config/endpoints.ts';

// Fills the page's content-security policy; the development server drops it because its
// module reloading needs inline scripts.
function contentSecurityPolicy(): Plugin {
  let serving = false;
  return {
    name: 'quorvel-csp',
    configResolved(config) {
      serving = config.command === 'serve';
    },
    transformIndexHtml(html) {
      if (serving) return html.replace(/\s*<meta http-equiv="Content-Security-Policy"[^>]*>/, '');
      return html.replace('%QUORVEL_COMMUNITY_ORIGIN%', COMMUNITY_ORIGIN);
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), contentSecurityPolicy()],
  build: {
    // The CMake build and the test scripts write the page into the build folder.
    outDir: process.env.QUORVEL_PAGE_OUT_DIR || 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    target: 'es2022',
  },
  // The Pine worker keeps one file name: the host serves that file under its own policy.
  worker: {
    format: 'es',
    rollupOptions: { output: { entryFileNames: 'assets/[name].js', chunkFileNames: 'assets/pine-[name]-[hash].js' } },
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'scripts/**/*.test.mjs'],
    environment: 'jsdom',
  },
});
