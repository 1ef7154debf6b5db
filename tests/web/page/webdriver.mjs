// A small W3C WebDriver client for WebKitGTK's WebKitWebDriver, which puppeteer cannot drive: it
// starts MiniBrowser for one session and gives the tests the few page calls they use, named as
// puppeteer names them (goto, evaluate, waitForFunction, click, $eval, screenshot, setViewport).
import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import net from 'node:net';

export const webkitDriverPath = process.env.QUORVEL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
export const miniBrowserPath = process.env.QUORVEL_MINIBROWSER ||
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.once('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The driver on a free local port, and one MiniBrowser session through it. MiniBrowser needs an X
// display (DISPLAY) and records from the PulseAudio server's default source.
export async function launchWebKit() {
  const port = await freePort();
  const driver = spawn(webkitDriverPath, [`--port=${port}`, '--host=127.0.0.1'], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const request = async (method, path, body) => {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${json.value?.message ?? response.status}`);
    return json.value;
  };
  for (let i = 0; ; i++) {
    try {
      await request('GET', '/status');
      break;
    } catch (error) {
      if (i > 100) throw error;
      await sleep(100);
    }
  }
  const session = await request('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': {
          binary: miniBrowserPath,
          args: ['--automation', '--enable-media-stream=true'],
        },
      },
    },
  });
  const page = new WebDriverPage((method, path, body) =>
    request(method, `/session/${session.sessionId}${path}`, body));
  const close = async () => {
    await request('DELETE', `/session/${session.sessionId}`).catch(() => {});
    driver.kill();
  };
  return { page, close };
}

// The element reference key of the W3C protocol.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

class WebDriverPage {
  constructor(request) {
    this.request = request;
    this.pageErrors = [];
  }

  async goto(url) {
    await this.request('POST', '/url', { url });
  }

  async reload() {
    await this.request('POST', '/refresh', {});
  }

  // Runs `fn(...args)` in the page and resolves to its (awaited) value, as puppeteer's evaluate.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((value) => done({ value: value === undefined ? null : value }),
              (error) => done({ error: String(error && error.stack || error) }));`;
    const out = await this.request('POST', '/execute/async', { script, args });
    if (out && out.error) throw new Error(out.error);
    return out.value;
  }

  // Runs a plain script (statements, not a function) in the page.
  async addScript(source) {
    await this.request('POST', '/execute/sync', { script: source, args: [] });
  }

  async waitForFunction(fn, { timeout = 30000, polling = 100 } = {}, ...args) {
    const until = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() > until) throw new Error(`waitForFunction timed out: ${fn}`);
      await sleep(polling);
    }
  }

  async $eval(selector, fn, ...args) {
    return this.evaluate(`(s, ...a) => (${fn})(document.querySelector(s), ...a)`, selector, ...args);
  }

  async click(selector) {
    const element = await this.request('POST', '/element', { using: 'css selector', value: selector });
    await this.request('POST', `/element/${element[ELEMENT]}/click`, {});
  }

  // Types into a field after emptying it, as a user does.
  async type(selector, text) {
    const element = await this.request('POST', '/element', { using: 'css selector', value: selector });
    await this.request('POST', `/element/${element[ELEMENT]}/clear`, {});
    if (text) await this.request('POST', `/element/${element[ELEMENT]}/value`, { text });
  }

  async select(selector, value) {
    await this.evaluate((s, v) => {
      const select = document.querySelector(s);
      select.value = v;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }, selector, value);
  }

  // The window sized so that the page's viewport is `width` x `height` CSS pixels.
  async setViewport({ width, height }) {
    for (let i = 0; i < 3; i++) {
      const [innerW, innerH] = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (innerW === width && innerH === height) return;
      const rect = await this.request('GET', '/window/rect');
      await this.request('POST', '/window/rect', {
        width: rect.width + width - innerW,
        height: rect.height + height - innerH,
      });
      await sleep(300);
    }
  }

  async screenshot({ path }) {
    const base64 = await this.request('GET', '/screenshot');
    await writeFile(path, Buffer.from(base64, 'base64'));
  }
}
