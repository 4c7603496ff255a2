// The program's own pages as the program serves them, for jsdom: each `<script src="…">` of a page
// is put inline, in order, so that the page's scripts run as they do in the program.
import { readFileSync } from 'node:fs';

export const PAGES = new URL('../../giao-dien/', import.meta.url);

export function pageWithScripts(name) {
  const html = readFileSync(new URL(name, PAGES), 'utf8');
  const tag = /<script src="([^"]+)"><\/script>/g;
  if (!tag.test(html)) throw new Error(name + ' no longer loads its scripts the expected way');
  return html.replace(tag, (_, file) => '<script>' + readFileSync(new URL(file, PAGES), 'utf8') + '</script>');
}
