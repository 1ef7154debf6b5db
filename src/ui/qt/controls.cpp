#include "ui/qt/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLocale>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

// The pictures are compiled into the static UI library; the linker keeps them only when they are
// initialised by name.
static void InitAssets() { Q_INIT_RESOURCE(assets); }

namespace quorvel::ui {

// ---------------------------------------------------------------------------------------------
// Placement, colours and fonts

namespace {

QString ToQ(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

Picture LoadPicture(std::string_view name) {
  static const bool assets_ready = (InitAssets(), true);
  (void)assets_ready;
  const QString file = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  return QPixmap(QStringLiteral(":/%1.png").arg(file));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), std::max(1, TwipsToPixels(width)),
                      std::max(1, TwipsToPixels(height)));
}

QColor ColorFromBgr(std::int32_t bgr) {
  const auto v = static_cast<std::uint32_t>(bgr);
  return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu),
                static_cast<int>((v >> 16) & 0xFFu));
}

void SetBackColor(QWidget* widget, std::int32_t bgr) {
  const QColor color = ColorFromBgr(bgr);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  // Buttons of every kind fill their background from the Button role.
  palette.setColor(widget->backgroundRole(), color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QFont VbFont(const QString& family, double points, bool bold, bool italic) {
  QFont font(family);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

void SetFont(QWidget* widget, const Font& font) {
  widget->setFont(VbFont(ToQ(font.family), font.points, font.bold, font.italic));
}

void RegisterFontSubstitutes() {
  // insertSubstitution keeps one entry per substitute, so repeated calls do no harm.
  for (const char* family : {"Arial Narrow", "Arial", "MS Sans Serif"}) {
    const std::string_view substitute = FontSubstitute(family);
    QFont::insertSubstitution(
        QString::fromUtf8(family),
        QString::fromUtf8(substitute.data(), static_cast<qsizetype>(substitute.size())));
  }
}

void SetVisible(QWidget* widget, bool visible) { widget->setVisible(visible); }

Rect FormRect(const QWidget* widget) {
  const QPoint at = widget->window() == widget ? QPoint(0, 0) : widget->mapTo(widget->window(), QPoint(0, 0));
  return {at.x(), at.y(), widget->width(), widget->height()};
}

std::string DecimalSeparator() {
  // The separator can lie outside Latin-1 (U+066B in Persian and Arabic), so it stays a text.
  const QString sep = QLocale().decimalPoint();
  return sep.isEmpty() ? std::string(".") : sep.toStdString();
}

void DoEvents() { QCoreApplication::processEvents(); }

namespace {

Qt::Alignment ToQt(Alignment alignment) {
  switch (alignment) {
    case Alignment::Right:
      return Qt::AlignRight;
    case Alignment::Center:
      return Qt::AlignHCenter;
    case Alignment::Left:
      break;
  }
  return Qt::AlignLeft;
}

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Tells the auto-repeat of a held key from a new press. Qt marks repeats isAutoRepeat(), but X11
// sends each repeat as a release and a press, and Qt marks the pair only when the press is already
// queued as it handles the release; under load it often is not, and the pair comes as a plain
// release and a plain press. The two carry one server timestamp, which a real release and the next
// real press never share (events made up without a time carry 0 and are taken as they are).
// Watches every key event of the application, so that it sees releases wherever the focus is.
class KeyRepeatWatch : public QObject {
 public:
  static KeyRepeatWatch& Instance() {
    static QPointer<KeyRepeatWatch> watch;
    if (watch == nullptr) {
      watch = new KeyRepeatWatch(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(watch);
    }
    return *watch;
  }

  // True when `press` (a key press, or the shortcut check Qt makes before it) repeats a held key.
  bool Repeats(const QKeyEvent& press) const {
    if (press.isAutoRepeat()) return true;
    return press.timestamp() != 0 && press.timestamp() == released_at_ && press.key() == released_key_;
  }

  // Whether the last key press offered to the shortcuts repeated a held key; the answer is given
  // once, so a shortcut is never refused on the word of an older press.
  bool TakeShortcutPressRepeated() { return std::exchange(shortcut_press_repeated_, false); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<const QKeyEvent*>(event);
      released_key_ = key->key();
      released_at_ = key->timestamp();
    } else if (event->type() == QEvent::ShortcutOverride) {
      // Qt offers every press to the focus widget as ShortcutOverride just before its shortcuts.
      shortcut_press_repeated_ = Repeats(*static_cast<const QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  using QObject::QObject;

  int released_key_ = 0;
  quint64 released_at_ = 0;
  bool shortcut_press_repeated_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ComboBox

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setDuplicatesEnabled(true);
  // No completion: the completer would rewrite the edit text behind the user's back.
  setCompleter(nullptr);
  // Qt "commits" typed text that equals an entry when the edit field loses focus or gets Enter:
  // it selects the entry and emits activated. Typing must never select, so those links are cut.
  disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
  disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
  connect(this, &QComboBox::activated, this, &ComboBox::OnActivated);
  connect(this, &ComboBox::Click, this, [this] {
    if (on_click_) on_click_();
  });
  // textEdited comes from the user only, never from setText/setCurrentIndex.
  connect(lineEdit(), &QLineEdit::textEdited, this, &ComboBox::OnUserEdited);
}

void ComboBox::AddItem(const std::string& text) {
  // Qt selects the first entry added to an empty list and copies it into the edit field; here
  // adding leaves both alone, so a box filled at start-up keeps its start text and no selection.
  const bool was_empty = count() == 0;
  const QString kept = currentText();
  addItem(ToQ(text));
  if (was_empty) {
    setCurrentIndex(-1);
    SetEditTextQuietly(kept);
  }
}

int ComboBox::ListCount() const { return count(); }

std::string ComboBox::List(int index) const {
  return index >= 0 && index < count() ? itemText(index).toStdString() : std::string();
}

int ComboBox::ListIndex() const { return list_index_; }

void ComboBox::SetListIndex(int index) {
  if (index == -1) {
    list_index_ = -1;
    setCurrentIndex(-1);
    SetEditTextQuietly(QString());
    return;
  }
  if (index < 0 || index >= count()) return;
  list_index_ = index;
  setCurrentIndex(index);
  // Needed when the index was already current but the user had typed over the text.
  SetEditTextQuietly(itemText(index));
  emit Click();
}

std::string ComboBox::Text() const { return currentText().toStdString(); }

void ComboBox::SetText(const std::string& text) {
  const QString q = ToQ(text);
  const int match = findText(q, Qt::MatchFixedString);  // case-insensitive, whole text
  list_index_ = match;
  if (match >= 0) setCurrentIndex(match);
  SetEditTextQuietly(q);
}

void ComboBox::OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

void ComboBox::keyPressEvent(QKeyEvent* event) {
  // Qt's editable combo treats Enter as "commit": it would select an entry equal to the typed text
  // and emit activated. Here Enter belongs to the window (its default button).
  if (IsEnterKey(event->key())) {
    event->ignore();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void ComboBox::OnActivated(int index) {
  list_index_ = index;
  // When the picked entry was already Qt's current one, Qt leaves the typed text in place.
  SetEditTextQuietly(itemText(index));
  emit Click();
}

void ComboBox::OnUserEdited(const QString&) { list_index_ = -1; }

void ComboBox::SetEditTextQuietly(const QString& text) {
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

// ---------------------------------------------------------------------------------------------
// OptionButton

OptionButton::OptionButton(const std::string& caption, QWidget* parent)
    : QRadioButton(ToQ(caption), parent) {
  setAutoExclusive(true);
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    if (on) emit Click();
  });
  connect(this, &OptionButton::Click, this, [this] {
    if (on_click_) on_click_();
  });
}

bool OptionButton::Value() const { return isChecked(); }

void OptionButton::SetValue(bool selected) {
  if (selected) {
    setChecked(true);
    return;
  }
  // Qt refuses to uncheck the checked button of an exclusive group; lift exclusivity for the moment.
  setAutoExclusive(false);
  setChecked(false);
  setAutoExclusive(true);
}

std::string OptionButton::Caption() const { return text().toStdString(); }

void OptionButton::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

void OptionButton::OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

// ---------------------------------------------------------------------------------------------
// CheckBox

CheckBox::CheckBox(const std::string& caption, QWidget* parent) : QCheckBox(ToQ(caption), parent) {
  setTristate(false);
  connect(this, &QAbstractButton::toggled, this, [this](bool) { emit Click(); });
  connect(this, &CheckBox::Click, this, [this] {
    if (on_click_) on_click_();
  });
}

int CheckBox::Value() const { return isChecked() ? 1 : 0; }

void CheckBox::SetValue(int value) { setChecked(value != 0); }

std::string CheckBox::Caption() const { return text().toStdString(); }

void CheckBox::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

void CheckBox::OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

// ---------------------------------------------------------------------------------------------
// ScrollBar

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
  setSingleStep(1);
  setPageStep(1);
  // A dragged thumb changes the value once, when released: one Change() per drag, not one per
  // position passed.
  setTracking(false);
  setInvertedAppearance(false);
  // Qt inverts the keys of every scroll bar, which is right for vertical ones (Down moves down) but
  // makes Right move left on horizontal ones.
  setInvertedControls(orientation == Qt::Vertical);
  ApplyRange(0, 32767);
  QScrollBar::setValue(0);
  connect(this, &QAbstractSlider::valueChanged, this, [this](int) { emit Change(); });
  connect(this, &ScrollBar::Change, this, [this] {
    if (on_change_) on_change_();
  });
}

ScrollBar::ScrollBar(Orientation orientation, QWidget* parent)
    : ScrollBar(orientation == Orientation::Vertical ? Qt::Vertical : Qt::Horizontal, parent) {}

int ScrollBar::Min() const { return ends_.Min(); }

int ScrollBar::Max() const { return ends_.Max(); }

int ScrollBar::Value() const { return ends_.FromPosition(value()); }

void ScrollBar::SetMin(int min_end) { ApplyRange(min_end, ends_.Max()); }

void ScrollBar::SetMax(int max_end) { ApplyRange(ends_.Min(), max_end); }

void ScrollBar::SetRange(int min_end, int max_end) { ApplyRange(min_end, max_end); }

void ScrollBar::SetValue(int value) {
  // valueChanged -> Change() only if it moved
  QScrollBar::setValue(ends_.ToPosition(ends_.Clamp(value)));
}

void ScrollBar::OnChange(std::function<void()> handler) { on_change_ = std::move(handler); }

void ScrollBar::ApplyRange(int min_end, int max_end) {
  const int old_value = Value();
  ends_ = BarEnds(min_end, max_end);
  const int kept = ends_.Clamp(old_value);
  // Re-range and re-position without Qt's intermediate valueChanged, then report once.
  {
    const QSignalBlocker quiet(this);
    setRange(0, ends_.Span());
    QScrollBar::setValue(ends_.ToPosition(kept));
  }
  if (kept != old_value) emit Change();
}

// ---------------------------------------------------------------------------------------------
// TextBox

// Refuses user edits that leave the text longer than the limit and longer than it was; lets
// everything through while SetText runs.
class TextBoxLengthValidator : public QValidator {
 public:
  explicit TextBoxLengthValidator(TextBox* box) : QValidator(box), box_(box) {}
  State validate(QString& input, int&) const override {
    if (box_->setting_text_) return Acceptable;
    return LengthLimitRefuses(static_cast<std::size_t>(input.size()),
                              static_cast<std::size_t>(box_->last_text_.size()), box_->max_length_)
               ? Invalid
               : Acceptable;
  }

 private:
  TextBox* box_;
};

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
  setValidator(new TextBoxLengthValidator(this));
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    last_text_ = text;
    emit Change();
  });
  connect(this, &TextBox::Change, this, [this] {
    if (on_change_) on_change_();
  });
}

std::string TextBox::Text() const { return text().toStdString(); }

void TextBox::SetText(const std::string& text) {
  setting_text_ = true;
  setText(ToQ(text));
  setting_text_ = false;
}

void TextBox::OnChange(std::function<void()> handler) { on_change_ = std::move(handler); }

int TextBox::MaxLength() const { return max_length_; }

void TextBox::SetMaxLength(int characters) { max_length_ = std::max(0, characters); }

void TextBox::SetAlignment(Alignment alignment) { setAlignment(ToQt(alignment) | Qt::AlignVCenter); }

// ---------------------------------------------------------------------------------------------
// Label

Label::Label(const std::string& caption, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setMargin(0);
  setIndent(0);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setText(ToQ(caption));
}

std::string Label::Caption() const { return text().toStdString(); }

void Label::SetCaption(const std::string& caption) {
  setText(ToQ(caption));
  if (auto_size_) adjustSize();
}

void Label::SetAlignment(Alignment alignment) { setAlignment(ToQt(alignment) | Qt::AlignTop); }

bool Label::AutoSize() const { return auto_size_; }

void Label::SetAutoSize(bool grow) {
  auto_size_ = grow;
  if (grow) adjustSize();
}

// ---------------------------------------------------------------------------------------------
// Frame

Frame::Frame(const std::string& caption, QWidget* parent) : QWidget(parent), caption_(ToQ(caption)) {}

std::string Frame::Caption() const { return caption_.toStdString(); }

void Frame::SetCaption(const std::string& caption) {
  caption_ = ToQ(caption);
  update();
}

void Frame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int line_y = metrics.height() / 2;
  const QRect box(0, line_y, width() - 1, height() - 1 - line_y);
  // Etched look: a dark line with a light line one pixel right and below it.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(box.translated(1, 1).adjusted(0, 0, -1, -1));
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  if (caption_.isEmpty()) return;
  const int caption_x = 6;
  const int caption_w = metrics.horizontalAdvance(caption_) + 2;
  const QRect caption_rect(caption_x, 0, caption_w, metrics.height());
  painter.fillRect(caption_rect, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(caption_rect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral(" ") + caption_);
}

// ---------------------------------------------------------------------------------------------
// CommandButton

CommandButton::CommandButton(const std::string& caption, QWidget* parent)
    : QPushButton(ToQ(caption), parent) {
  setAutoDefault(false);
  KeyRepeatWatch::Instance();  // watching from now on, so the first release is seen too
  connect(this, &QAbstractButton::clicked, this, [this](bool) { emit Click(); });
  connect(this, &CommandButton::Click, this, [this] {
    if (on_click_) on_click_();
  });
}

std::string CommandButton::Caption() const { return text().toStdString(); }

void CommandButton::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

void CommandButton::OnClick(std::function<void()> handler) { on_click_ = std::move(handler); }

void CommandButton::SetPicture(const QPixmap& picture) {
  if (picture.isNull()) {
    setIcon(QIcon());
    return;
  }
  setText(QString());
  setIcon(QIcon(picture));
  setIconSize(picture.size());
}

void CommandButton::SetDefault(bool is_default) {
  if (!is_default) {
    delete return_key_;
    delete enter_key_;
    return_key_ = nullptr;
    enter_key_ = nullptr;
    return;
  }
  if (return_key_ != nullptr) return;
  // Parented to the button with window context: active while the button is visible and enabled in
  // the active window, whatever the window is (QPushButton::setDefault works in dialogs only).
  return_key_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
  enter_key_ = new QShortcut(QKeySequence(Qt::Key_Enter), this);
  for (QShortcut* key : {return_key_, enter_key_}) {
    key->setContext(Qt::WindowShortcut);
    key->setAutoRepeat(false);
    connect(key, &QShortcut::activated, this, &CommandButton::OnDefaultKey);
  }
}

bool CommandButton::IsDefault() const { return return_key_ != nullptr; }

void CommandButton::keyPressEvent(QKeyEvent* event) {
  // A repeat Qt did not mark is handed on marked, so the button treats it as the repeat it is
  // (Space presses the button on a press that is not a repeat).
  if (!event->isAutoRepeat() && KeyRepeatWatch::Instance().Repeats(*event)) {
    QKeyEvent repeat(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                     event->nativeVirtualKey(), event->nativeModifiers(), event->text(), true,
                     event->count());
    repeat.setTimestamp(event->timestamp());
    QPushButton::keyPressEvent(&repeat);
    event->setAccepted(repeat.isAccepted());
    return;
  }
  QPushButton::keyPressEvent(event);
}

void CommandButton::OnDefaultKey() {
  // The shortcut refuses repeats Qt marked; this refuses the ones it did not.
  if (KeyRepeatWatch::Instance().TakeShortcutPressRepeated()) return;
  // Enter presses the command button that has the focus, if any, rather than the default one.
  if (auto* focused = qobject_cast<CommandButton*>(QApplication::focusWidget());
      focused != nullptr && focused != this && focused->window() == window() && focused->isEnabled()) {
    focused->click();
    return;
  }
  if (isEnabled()) click();
}

// ---------------------------------------------------------------------------------------------
// Image

Image::Image(QWidget* parent) : QLabel(parent) {
  setScaledContents(true);
  setMargin(0);
}

void Image::SetPicture(const QPixmap& picture) { setPixmap(picture); }

}  // namespace quorvel::ui
