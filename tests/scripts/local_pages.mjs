// The program's own pages as the program serves them, for jsdom, which runs no module scripts:
// node's vm modules (node --experimental-vm-modules) run a page's modules in its window, after
// the document is parsed and before DOMContentLoaded, as the engine does.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import vm from 'node:vm';

// Debian's node-jsdom lives in /usr/share/nodejs, which NODE_PATH names.
const { JSDOM, ResourceLoader } = createRequire(import.meta.url)('jsdom');

if (typeof vm.SourceTextModule !== 'function') {
  throw new Error('the pages are modules: run node with --experimental-vm-modules');
}

export const PAGES = new URL('../../giao-dien/', import.meta.url);

// A deferred script put where the page's first module script was: jsdom waits for it before
// DOMContentLoaded, and it comes once the modules have run.
const RUN_MODULES = 'orvane-test:modules';

// Each file once, as the engine's module map holds it for a document; `context` is a window's,
// or none for node's own.
function moduleMap(context) {
  const files = new Map();
  const file = (url) => {
    if (!files.has(url)) {
      files.set(url, new vm.SourceTextModule(readFileSync(new URL(url), 'utf8'), { identifier: url, context }));
    }
    return files.get(url);
  };
  return {
    file,
    async run(module) {
      await module.link((specifier, referrer) => file(new URL(specifier, referrer.identifier).href));
      await module.evaluate();
      return module.namespace;
    },
  };
}

// The exports of the page modules `names`, loaded without a document.
export async function pageModules(...names) {
  const map = moduleMap();
  const exported = [];
  for (const name of names) exported.push(await map.run(map.file(new URL(name, PAGES).href)));
  return exported;
}

// Opens the page `name` in jsdom with `options` (url, runScripts, beforeParse, …). Gives the
// JSDOM and `ready`, which settles once the page's modules have run, or failed.
export function openLocalPage(name, options) {
  const page = new URL(name, PAGES);
  const scripts = [];
  const tag = /<script type="module"(?: src="([^"]+)")?>([\s\S]*?)<\/script>/g;
  const html = readFileSync(page, 'utf8').replace(tag, (_, src, inline) => {
    scripts.push(src ? { src } : { inline });
    return scripts.length === 1 ? '<script defer src="' + RUN_MODULES + '"></script>' : '';
  });
  if (scripts.length === 0) throw new Error(name + ' no longer loads its scripts as modules');
  let dom = null;
  let ran;
  const ready = new Promise((resolve, reject) => { ran = { resolve, reject }; });
  const runModules = async () => {
    const map = moduleMap(dom.getInternalVMContext());
    for (const [index, script] of scripts.entries()) {
      const module = script.src ? map.file(new URL(script.src, page).href)
        : new vm.SourceTextModule(script.inline, { identifier: page.href + '#module-' + index,
                                                   context: dom.getInternalVMContext() });
      await map.run(module);
    }
  };
  class Loader extends ResourceLoader {
    fetch(url) {
      if (url !== RUN_MODULES) return null;
      // jsdom asks while it parses, before the JSDOM exists.
      return Promise.resolve().then(runModules).then(ran.resolve, ran.reject).then(() => Buffer.from(''));
    }
  }
  dom = new JSDOM(html, { ...options, resources: new Loader() });
  return { dom, ready };
}
