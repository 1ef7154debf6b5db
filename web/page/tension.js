// The belt settings under "Settings": a span and a mass make the latest block's tension shown, and a
// target tension then sets the target. The figures' ranges, their words and the rule for a target
// from a tension are the core's (engine.figures, engine.tensionTarget), as quorvel-measure's are.
export class TensionSettings {
  // `ui`: { tension, span, mass, tensionTarget, tensionNote } elements; `writeTarget(text)` writes
  // a target into the target box; `unit()` is the unit tensions are shown in, { index, symbol }
  // (engine.units).
  constructor(engine, ui, writeTarget, unit) {
    this.engine = engine;
    this.ui = ui;
    this.writeTarget = writeTarget;
    this.unit = unit;
  }

  wire() {
    const { span, mass, tension } = this.engine.figures;
    for (const [input, figure] of [[this.ui.span, span], [this.ui.mass, mass], [this.ui.tensionTarget, tension]]) {
      [input.min, input.max] = [figure.min, figure.max];
      // The tension shown follows every keystroke; a target tension is taken once typed out (Enter
      // or leaving the field), so "1000" does not set the targets of 1, 10 and 100 N on the way.
      input.addEventListener('input', () => this.show());
      input.addEventListener('change', () => this.changed());
      input.disabled = false;
    }
  }

  // A figure typed in: { value } within its range, { empty } when none is given, or { error }
  // saying what to give.
  figure(input, name) {
    if (input.value === '' && input.validity.valid) return { empty: true };
    const { min, max, range } = this.engine.figures[name];
    const value = input.valueAsNumber;
    if (Number.isFinite(value) && value >= min && value <= max) return { value };
    return { error: `Give ${range}.` };
  }

  spanFigures() {
    return { span: this.figure(this.ui.span, 'span'), mass: this.figure(this.ui.mass, 'mass') };
  }

  // The span and the mass when both are given within their ranges, else null.
  span() {
    const { span, mass } = this.spanFigures();
    return span.value !== undefined && mass.value !== undefined ? { mm: span.value, gPerM: mass.value } : null;
  }

  // A tension in newtons as the page shows it: in the chosen unit, to a tenth ("86.6 N").
  text(newtons) {
    const { index, symbol } = this.unit();
    return `${this.engine.inUnit(newtons, index).toFixed(1)} ${symbol}`;
  }

  // The engine's latest block's tension, shown only when a span and a mass are given.
  show() {
    const span = this.span();
    const t = span ? this.engine.latestTension(span.mm, span.gPerM) : null;
    this.ui.tension.hidden = !t;
    this.ui.tension.textContent = t
      ? `Tension ${this.text(t.newtons)}, from the ${t.fromEstimate ? 'estimate' : 'reading'}`
      : '';
  }

  // A pick of a model or position (or a typed target) replaces a target from a tension.
  clearTarget() {
    this.ui.tensionTarget.value = '';
    this.ui.tensionNote.textContent = '';
  }

  // The figures were typed out: the tension shown, and with a target tension a new target.
  changed() {
    this.show();
    const { span, mass } = this.spanFigures();
    const tension = this.figure(this.ui.tensionTarget, 'tension');
    const note = (text) => { this.ui.tensionNote.textContent = text; };
    const problem = [span, mass, tension].find((f) => f.error);
    if (problem) return note(problem.error);
    if (tension.empty) return note('');
    if (span.empty || mass.empty) return note('Give the span and the mass for a target tension.');
    const t = this.engine.tensionTarget(span.value, mass.value, tension.value);
    if (!t.inBand) {
      const box = this.engine.targetBox;
      return note(`${tension.value} N rings at ${t.hz.toFixed(1)} Hz, outside the plotted ` +
        `${box.bandLowHz} to ${box.bandHighHz} Hz: the target stays.`);
    }
    this.writeTarget(t.text);
    return note(`${tension.value} N rings at ${t.hz.toFixed(2)} Hz: target ${t.text} Hz.`);
  }
}
