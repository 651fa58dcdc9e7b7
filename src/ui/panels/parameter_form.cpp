/*
 * Builds the parameter form from a template's definitions and feeds edits back to the editor.
 * ParamFields makes one row per ParamDef, with its control chosen by type, inside one Section per
 * group. Each control reports through changed(), which stores the value, shows it in other rows
 * with the same key, reapplies visibility and calls the owner's callback; each Field's show
 * function pushes a value in without reporting it. ParameterForm adds the preset drop-down,
 * rebuilds the fields only when the template changes and otherwise refreshes them, and forwards
 * every edit to the attached EditorApp.
 */
#include "ui/panels/parameter_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/editor_app.h"
#include "ui/common/plain_text.h"
#include "ui/panels/form_controls.h"

namespace kantholz::ui {
namespace {
bool isColorChoice(const ParamDef& def) {
  // A choice counts as colours only if it has options and every option value starts with '#'.
  return !def.options.empty() && std::all_of(def.options.begin(), def.options.end(), [](const SelectOption& o) {
    return !o.value.empty() && o.value.front() == '#';
  });
}

double shownNumber(const ParamValues& values, const ParamDef& def) {
  const double v = numberValue(values, def.key);
  // A non-finite stored number falls back to the default when that holds a double, else to min.
  if (std::isfinite(v)) return v;
  const double* d = std::get_if<double>(&def.defaultValue);
  return d ? *d : def.min;
}

QString optionLabel(const ParamDef& def, const std::string& value) {
  for (const SelectOption& o : def.options)
    if (o.value == value) return qs(o.label);
  // Empty when the value matches none of the options, which leaves the colour's name blank.
  return {};
}

QVBoxLayout* columnLayout(QWidget* row) {
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  return layout;
}

}  // namespace

// --- ParamFields ----------------------------------------------------------------

ParamFields::ParamFields(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("paramFields"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

std::vector<QWidget*> ParamFields::rows(const std::string& key) const {
  // Several definitions may share a key, so more than one row can come back.
  std::vector<QWidget*> found;
  for (const Field& f : fields_)
    if (f.def->key == key) found.push_back(f.row);
  return found;
}

void ParamFields::build(std::vector<ParamDef> params, ParamValues values, ChangeFn onChange, bool flat) {
  // A change reported from one of the old controls may lead here: the old
  // controls are still on the call stack, so they go later.
  building_ = true;
  if (content_) {
    content_->hide();
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  // Each Field keeps a pointer into params_, and the controls' lambdas keep a reference, so
  // params_ must stay untouched until the next build.
  params_ = std::move(params);
  values_ = std::move(values);
  onChange_ = std::move(onChange);
  fields_.clear();
  sections_.clear();

  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("paramFieldsContent"));
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(flat ? 0 : 6);

  // One section per group, in the order of each group's first parameter.
  for (const ParamDef& def : params_) {
    const QString group = qs(def.group);
    // Sections are matched by title, so two groups with the same name share one section even when
    // their parameters are not adjacent.
    auto it = std::find_if(sections_.begin(), sections_.end(), [&](Section* s) { return s->title() == group; });
    Section* section = nullptr;
    if (it != sections_.end()) {
      section = *it;
    } else {
      section = new Section(group, flat, content_);
      layout->addWidget(section);
      sections_.push_back(section);
    }
    // The Field already holds its definition and section when makeRow fills in its show function.
    Field field{&def, nullptr, section, {}};
    field.row = makeRow(def, field);
    section->bodyLayout()->addWidget(field.row);
    fields_.push_back(std::move(field));
  }
  // One unit column for the whole form, as wide as its widest unit ("mm",
  // "Felder", "× 7 mm"), keeps the entries in line.
  const QList<NumberField*> numbers = content_->findChildren<NumberField*>();
  int unitWidth = 0;
  for (NumberField* n : numbers) {
    // Polishing applies the style sheet first, so the width is measured in the final font.
    n->unitLabel()->ensurePolished();
    unitWidth = std::max(unitWidth, n->unitLabel()->sizeHint().width());
  }
  for (NumberField* n : numbers) n->unitLabel()->setFixedWidth(unitWidth);
  // Visibility is settled before the content joins the layout, so hidden rows never flash up.
  applyVisibility();
  static_cast<QVBoxLayout*>(this->layout())->addWidget(content_);
  content_->show();  // at once, not when the layout gets round to it
  building_ = false;
}

QWidget* ParamFields::makeRow(const ParamDef& def, Field& field) {
  // Created without a parent; it is placed in the section body when build adds it to that layout.
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("formRow"));
  row->setProperty("paramKey", qs(def.key));
  QVBoxLayout* column = columnLayout(row);
  switch (def.type) {
    case ParamType::Number:
      addNumber(def, field, row, column);
      break;
    case ParamType::Text:
      // A multi-line secret still gets the hidden single-line entry.
      if (def.multiline && !def.secret)
        addTextArea(def, field, row, column);
      else
        addTextEntry(def, field, row, column);
      break;
    case ParamType::Bool:
      addToggle(def, field, row, column);
      break;
    case ParamType::Select:
      if (isColorChoice(def))
        addColorChoice(def, field, row, column);
      else
        addChoice(def, field, row, column);
      break;
  }
  // A row of any type may carry a hint, shown wrapped below its control.
  if (!def.hint.empty()) {
    QLabel* hint = plainLabel(qs(def.hint), QStringLiteral("formHint"), row);
    hint->setWordWrap(true);
    column->addWidget(hint);
  }
  return row;
}

// A number: the label, then the entry with its slider.
void ParamFields::addNumber(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column) {
  const QString label = qs(def.label);
  column->addWidget(plainLabel(label, QStringLiteral("formLabel"), row));
  auto* number = new NumberField(def.min, def.max, def.step, qs(def.unit), row);
  number->setValue(shownNumber(values_, def));
  column->addWidget(number);
  connect(number, &NumberField::edited, this, [this, &def, row](double v) { changed(def, v, row); });
  field.show = [number](const ParamValue& v) {
    // A value of any type other than double is ignored.
    if (const double* d = std::get_if<double>(&v)) number->showValue(*d);
  };
}

// Several lines of text, two rows high.
void ParamFields::addTextArea(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column) {
  const QString label = qs(def.label);
  column->addWidget(plainLabel(label, QStringLiteral("formLabel"), row));
  const QString text = qs(textValue(values_, def.key));
  auto* area = new QPlainTextEdit(row);
  area->setObjectName(QStringLiteral("textArea"));
  area->setPlainText(text);
  area->setPlaceholderText(qs(def.placeholder));
  area->setTabChangesFocus(true);
  area->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  area->ensurePolished();
  // Two rows of text.
  const QMargins m = area->contentsMargins();
  // Height is two line spacings, plus the document margin at top and bottom, the contents margins
  // and 4 px more.
  area->setFixedHeight(area->fontMetrics().lineSpacing() * 2 +
                       static_cast<int>(2 * area->document()->documentMargin()) + m.top() + m.bottom() + 4);
  column->addWidget(area);
  // textChanged also fires for setPlainText, which is why show blocks the area's signals.
  connect(area, &QPlainTextEdit::textChanged, this,
          [this, &def, row, area] { changed(def, area->toPlainText().toStdString(), row); });
  field.show = [area](const ParamValue& v) {
    const QSignalBlocker block(area);
    // Only a differing text is set, so a refresh that brings back the same text leaves the cursor
    // where it is.
    if (const std::string* s = std::get_if<std::string>(&v); s && area->toPlainText() != qs(*s))
      area->setPlainText(qs(*s));
  };
}

// One line of text; a secret is typed hidden, with a switch to look at it.
void ParamFields::addTextEntry(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column) {
  const QString label = qs(def.label);
  column->addWidget(plainLabel(label, QStringLiteral("formLabel"), row));
  const QString text = qs(textValue(values_, def.key));
  auto* entry = new QLineEdit(row);
  entry->setObjectName(QStringLiteral("textEntry"));
  entry->setText(text);
  entry->setPlaceholderText(qs(def.placeholder));
  entry->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  QWidget* control = entry;
  if (def.secret) {
    // Typed hidden, with a switch to look at it.
    entry->setEchoMode(QLineEdit::Password);
    control = new QWidget(row);
    control->setObjectName(QStringLiteral("secretField"));
    auto* line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    entry->setParent(control);
    line->addWidget(entry, 1);
    auto* reveal = new QPushButton(QStringLiteral("Anzeigen"), control);
    reveal->setObjectName(QStringLiteral("secretToggle"));
    reveal->setCursor(Qt::PointingHandCursor);
    line->addWidget(reveal);
    // The entry is the connection's context, so the connection ends when the entry is deleted.
    connect(reveal, &QPushButton::clicked, entry, [entry, reveal] {
      const bool hidden = entry->echoMode() == QLineEdit::Password;
      entry->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
      reveal->setText(hidden ? QStringLiteral("Verbergen") : QStringLiteral("Anzeigen"));
    });
  }
  column->addWidget(control);
  // textEdited fires only for typing, not for setText, so show needs no signal blocker here.
  connect(entry, &QLineEdit::textEdited, this,
          [this, &def, row](const QString& t) { changed(def, t.toStdString(), row); });
  field.show = [entry](const ParamValue& v) {
    if (const std::string* s = std::get_if<std::string>(&v); s && entry->text() != qs(*s)) entry->setText(qs(*s));
  };
}

// A flag: the label and the switch on one line.
void ParamFields::addToggle(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column) {
  const QString label = qs(def.label);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  QLabel* caption = plainLabel(label, QStringLiteral("formLabel"), row);
  line->addWidget(caption, 1);
  auto* toggle = new ToggleSwitch(row);
  // The value is set before connecting because toggled also fires for programmatic changes; show
  // blocks it for the same reason.
  toggle->setChecked(flagValue(values_, def.key));
  toggle->setAccessibleName(label);
  line->addWidget(toggle);
  column->addLayout(line);
  connect(toggle, &QAbstractButton::toggled, this, [this, &def, row](bool on) { changed(def, on, row); });
  field.show = [toggle](const ParamValue& v) {
    const QSignalBlocker block(toggle);
    if (const bool* b = std::get_if<bool>(&v)) toggle->setChecked(*b);
  };
}

// A colour choice: the label and the colour's name, then the swatches.
void ParamFields::addColorChoice(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column) {
  const QString label = qs(def.label);
  const std::string current = textValue(values_, def.key);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(plainLabel(label, QStringLiteral("formLabel"), row), 1);
  QLabel* name = plainLabel(optionLabel(def, current), QStringLiteral("swatchName"), row);
  line->addWidget(name);
  column->addLayout(line);
  auto* swatches = new SwatchRow(row);
  auto* group = new QButtonGroup(swatches);
  group->setExclusive(false);  // no option may be current when the value is not among them
  for (const SelectOption& option : def.options) {
    auto* swatch = new ColorSwatch(QColor(qs(option.value)), swatches);
    swatch->setToolTip(plainToolTip(qs(option.label)));
    swatch->setAccessibleName(qs(option.label));
    swatch->setProperty("optionValue", qs(option.value));
    swatch->setChecked(option.value == current);
    group->addButton(swatch);
    swatches->addSwatch(swatch);
  }
  column->addWidget(swatches);
  // Checks exactly the swatch whose value matches and shows its name; with no match, none is
  // checked and the name is empty.
  auto show = [group, name, &def](const std::string& value) {
    for (QAbstractButton* b : group->buttons())
      b->setChecked(b->property("optionValue").toString().toStdString() == value);
    name->setText(optionLabel(def, value));
  };
  connect(group, &QButtonGroup::buttonClicked, this, [this, &def, row, show](QAbstractButton* b) {
    const std::string value = b->property("optionValue").toString().toStdString();
    // Because the group is not exclusive, a click on the current swatch unchecks it; show checks
    // it again before the value is reported.
    show(value);
    changed(def, value, row);
  });
  field.show = [show](const ParamValue& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) show(*s);
  };
}

// Any other choice: the label, then a drop-down.
void ParamFields::addChoice(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column) {
  const QString label = qs(def.label);
  const std::string current = textValue(values_, def.key);
  column->addWidget(plainLabel(label, QStringLiteral("formLabel"), row));
  auto* combo = new FormComboBox(row);
  for (const SelectOption& option : def.options) combo->addItem(qs(option.label), qs(option.value));
  // findData gives -1 for a value not among the options, which leaves the drop-down with no
  // current item.
  combo->setCurrentIndex(combo->findData(qs(current)));
  column->addWidget(combo);
  connect(combo, &QComboBox::activated, this,
          [this, &def, row, combo](int index) { changed(def, combo->itemData(index).toString().toStdString(), row); });
  field.show = [combo](const ParamValue& v) {
    const QSignalBlocker block(combo);
    if (const std::string* s = std::get_if<std::string>(&v)) combo->setCurrentIndex(combo->findData(qs(*s)));
  };
}

void ParamFields::refresh(ParamValues values) {
  values_ = std::move(values);
  for (const Field& f : fields_)
    if (const ParamValue* v = values_.find(f.def->key)) f.show(*v);
  // Every refresh opens all sections again, including any the user collapsed.
  for (Section* s : sections_) s->setOpen(true);
  applyVisibility();
}

void ParamFields::changed(const ParamDef& def, ParamValue value, QWidget* from) {
  // Controls of a form being replaced may still report (an entry committing
  // as it loses the focus); their definitions are gone.
  if (building_ || !content_ || !content_->isAncestorOf(from)) return;
  // An unchanged value, such as a text area reporting its own text again, is neither stored nor
  // reported.
  if (const ParamValue* old = values_.find(def.key); old && *old == value) return;
  values_.set(def.key, value);
  // Definitions that share the key edit the same value.
  for (const Field& f : fields_)
    if (f.row != from && f.def->key == def.key) f.show(value);
  applyVisibility();
  // The owner may rebuild this form from inside the call: keep what it needs.
  const ChangeFn notify = onChange_;
  const ParamValues after = values_;
  // def may refer into params_, which a rebuild replaces, so the key is copied before the call as
  // well.
  const std::string key = def.key;
  if (notify) notify(key, value, after);
}

void ParamFields::applyVisibility() {
  for (Section* section : sections_) {
    bool any = false;
    for (const Field& f : fields_) {
      if (f.section != section) continue;
      // Each row follows its definition's rule on the current values; a section with no visible
      // row is hidden as a whole.
      const bool visible = f.def->isVisible(values_);
      f.row->setVisible(visible);
      any = any || visible;
    }
    section->setVisible(any);
  }
}

// --- ParameterForm ----------------------------------------------------------------

ParameterForm::ParameterForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("parameterForm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 8);
  layout->setSpacing(10);

  presetBand_ = new QFrame(this);
  presetBand_->setObjectName(QStringLiteral("presetBand"));
  auto* band = new QVBoxLayout(presetBand_);
  band->setContentsMargins(12, 10, 12, 12);
  band->setSpacing(6);
  band->addWidget(plainLabel(QStringLiteral("Schnellauswahl"), QStringLiteral("presetCaption"), presetBand_));
  presets_ = new FormComboBox(presetBand_);
  presets_->setObjectName(QStringLiteral("presetSelector"));
  band->addWidget(presets_);
  presetBand_->hide();
  layout->addWidget(presetBand_);

  fields_ = new ParamFields(this);
  layout->addWidget(fields_);

  connect(presets_, &QComboBox::activated, this, [this](int index) {
    // Presets are chosen by their label text.
    if (app_) app_->choosePreset(presets_->itemText(index).toStdString());
  });
}

// Until attached, preset choices and edits are dropped, because both handlers return while app_ is
// null.
void ParameterForm::attach(editor::EditorApp& app) { app_ = &app; }

void ParameterForm::render(const TemplateDef& def, const ParamValues& values) {
  // The same template again (a coupled value, a preset, undo): the rows stay,
  // so a slider being dragged or an entry being typed in is not cut off.
  if (template_ == &def) {
    fields_->refresh(values);
    return;
  }
  template_ = &def;
  // The first item always stands for the custom state, followed by the template's presets in
  // order.
  QStringList labels{QString::fromUtf8(editor::kCustomPresetLabel)};
  for (const Preset& preset : def.presets) labels << qs(preset.label);
  QStringList shown;
  for (int i = 0; i < presets_->count(); ++i) shown << presets_->itemText(i);
  // The list is refilled only when its labels differ, with signals blocked, so an unchanged list
  // keeps its current item.
  if (labels != shown) {
    const QSignalBlocker block(presets_);
    presets_->clear();
    presets_->addItems(labels);
  }
  presetBand_->setVisible(!def.presets.empty());

  // Each edit is stored in the app, then onParams and markPreset are called, in that order.
  fields_->build(def.params, values, [this](const std::string& key, const ParamValue& value, const ParamValues&) {
    if (!app_) return;
    app_->setValue(key, value);
    app_->onParams();
    app_->markPreset();
  });
}

void ParameterForm::markPreset(const std::string& label) {
  const QSignalBlocker block(presets_);
  const int index = presets_->findText(qs(label), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A label not in the list gives -1, which max turns into 0, the custom item.
  presets_->setCurrentIndex(std::max(0, index));
}

}  // namespace kantholz::ui
