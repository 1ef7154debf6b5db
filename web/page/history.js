// The history of plucks, kept on this device (localStorage) across reloads. It leaves the device
// only when the user exports it (a CSV download) or shares it (the Web Share API, where the
// browser has it). A browser that will not store (private mode, storage full, storage that
// throws) keeps it for this visit only and says so; measuring goes on either way.
const KEY = 'quorvel-history';
// The newest entries kept: years of workshop use, and still far below any storage quota.
const LIMIT = 2000;
// The newest entries listed on the page; the CSV holds them all.
const SHOWN = 50;

const NOT_KEPT = 'The history is not kept: this browser will not store it (private mode, or ' +
  'storage full). Export or share it before leaving the page.';

// One CSV field: quoted when it holds a comma, a quote or a line break; a leading sign a
// spreadsheet would run as a formula is escaped.
function csvField(value) {
  let s = value === null || value === undefined ? '' : String(value);
  if (/^[=+\-@]/.test(s) && !/^-?\d/.test(s)) s = `'${s}`;
  return /[",\r\n]/.test(s) ? `"${s.replaceAll('"', '""')}"` : s;
}

export class History {
  // `ui`: { historyNote, historyList, export, share, clear } elements; `unit()` the current
  // tension unit as { index, symbol }; `engine` converts a tension to it.
  constructor(engine, ui, unit) {
    this.engine = engine;
    this.ui = ui;
    this.unit = unit;
    this.storage = null;
    this.entries = [];
    this.load();
  }

  load() {
    try {
      const storage = window.localStorage;  // a getter that throws where storage is off
      const text = storage.getItem(KEY);
      const kept = text ? JSON.parse(text) : [];
      this.entries = Array.isArray(kept) ? kept.filter((e) => e && typeof e.time === 'string') : [];
      this.storage = storage;
    } catch {
      this.storage = null;
      this.entries = [];
    }
  }

  // Writes the entries through; false (and the storage given up) when the browser refuses.
  save() {
    if (!this.storage) return false;
    try {
      if (this.entries.length) this.storage.setItem(KEY, JSON.stringify(this.entries));
      else this.storage.removeItem(KEY);
      return true;
    } catch {
      this.storage = null;
      return false;
    }
  }

  wire() {
    this.ui.export.addEventListener('click', () => this.exportCsv());
    this.ui.clear.addEventListener('click', () => this.clear());
    if (typeof navigator.share === 'function') {
      this.ui.share.hidden = false;
      this.ui.share.addEventListener('click', () => this.share());
    }
    for (const b of [this.ui.export, this.ui.share, this.ui.clear]) b.disabled = false;
    this.show();
  }

  // A pluck taken into the series: { time (ISO), model, position, target, readingHz,
  // estimateHz, tensionN (null without a span and a mass) }.
  add(entry) {
    this.entries.push(entry);
    if (this.entries.length > LIMIT) this.entries.splice(0, this.entries.length - LIMIT);
    this.save();
    this.show();
  }

  clear() {
    this.entries = [];
    this.save();
    this.show();
  }

  kept() {
    return this.storage !== null;
  }

  tensionText(tensionN) {
    if (tensionN === null || tensionN === undefined) return '';
    return this.engine.inUnit(tensionN, this.unit().index).toFixed(1);
  }

  show() {
    this.ui.historyNote.textContent = this.kept()
      ? (this.entries.length ? '' : 'No pluck yet. Each pluck is kept here, on this device only.')
      : NOT_KEPT;
    this.ui.historyNote.dataset.kind = this.kept() ? 'note' : 'warning';
    const { symbol } = this.unit();
    this.ui.historyList.replaceChildren(...this.entries.slice(-SHOWN).reverse().map((e) => {
      const li = document.createElement('li');
      const when = new Date(e.time);
      const estimate = e.estimateHz ? ` (${e.estimateHz.toFixed(1)})` : '';
      const tension = this.tensionText(e.tensionN);
      li.textContent = `${when.toLocaleString()}: ${e.model} ${e.position}, target ${e.target}, ` +
        `${e.readingHz} Hz${estimate}${tension ? `, ${tension} ${symbol}` : ''}`;
      return li;
    }));
    this.ui.export.disabled = this.entries.length === 0;
    this.ui.share.disabled = this.entries.length === 0;
    this.ui.clear.disabled = this.entries.length === 0;
  }

  csv() {
    const { symbol } = this.unit();
    const rows = [['time', 'model', 'position', 'target_hz', 'reading_hz', 'estimate_hz', 'tension', 'unit']];
    for (const e of this.entries) {
      const tension = this.tensionText(e.tensionN);
      rows.push([e.time, e.model, e.position, e.target, e.readingHz,
        e.estimateHz ? e.estimateHz.toFixed(2) : '', tension, tension ? symbol : '']);
    }
    return `${rows.map((r) => r.map(csvField).join(',')).join('\r\n')}\r\n`;
  }

  fileName() {
    return `quorvel-history-${new Date().toISOString().slice(0, 10)}.csv`;
  }

  exportCsv() {
    const url = URL.createObjectURL(new Blob([this.csv()], { type: 'text/csv' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = this.fileName();
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  async share() {
    const csv = this.csv();
    const file = new File([csv], this.fileName(), { type: 'text/csv' });
    const data = navigator.canShare?.({ files: [file] })
      ? { files: [file], title: 'Quorvel history' }
      : { title: 'Quorvel history', text: csv };
    try {
      await navigator.share(data);
    } catch {
      // Cancelled by the user, or refused: nothing was sent.
    }
  }
}
