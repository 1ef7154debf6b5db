// The series' settings under "Settings": how many plucks a series takes, the band's tolerance and
// the unit tensions are shown in. Their ranges and words are the core's (engine.figures), as
// quorvel-measure's --plucks and --tolerance are; a value outside them is refused with a note.
export class PluckSettings {
  // `ui`: { plucks, tolerance, unit, pluckNote } elements; `changed()` runs after a setting was
  // taken.
  constructor(engine, ui, changed) {
    this.engine = engine;
    this.ui = ui;
    this.changed = changed;
  }

  wire() {
    const start = this.engine.startSettings;
    const boxes = [
      [this.ui.plucks, 'plucks', start.plucks, (v) => this.engine.setSeriesPlucks(v)],
      [this.ui.tolerance, 'tolerance', start.toleranceHz, (v) => this.engine.setTolerance(v)],
    ];
    for (const [input, name, value, set] of boxes) {
      const { min, max } = this.engine.figures[name];
      [input.min, input.max] = [min, max];
      input.value = String(value);
      // Taken once typed out (Enter or leaving the box), so "10" does not set 1 on the way.
      input.addEventListener('change', () => this.take(input, name, set));
      input.disabled = false;
    }
    this.ui.unit.replaceChildren(...this.engine.units.map((symbol, i) => new Option(symbol, String(i))));
    this.ui.unit.value = '0';
    this.ui.unit.addEventListener('change', () => this.changed());
    this.ui.unit.disabled = false;
  }

  // A typed value goes to the engine, which refuses what lies outside the figure's range (or,
  // for plucks, is not whole); the last value taken stays in force until a good one comes.
  take(input, name, set) {
    const value = input.valueAsNumber;
    const taken = input.value !== '' && set(value);
    input.setAttribute('aria-invalid', String(!taken));
    this.ui.pluckNote.textContent = taken ? '' : `Give ${this.engine.figures[name].range}.`;
    if (taken) this.changed();
  }

  // The tension unit: its index in engine.units and its symbol.
  unit() {
    const index = Number(this.ui.unit.value) || 0;
    return { index, symbol: this.engine.units[index] };
  }
}
