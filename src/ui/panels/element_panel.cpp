/*
 * Builds the inspector's element panel and its rows. render stores the editor's element list,
 * selection and plate size. syncRows then reuses, adds or trims ElementRow widgets to match the
 * list, and syncEditor shows the selected element's symbol picker and property rows. Edits from
 * the picker or the property rows first fetch the editor's current record through currentRecord,
 * apply the change, redraw the row and emit elementChanged. Selecting also fills in missing
 * defaults and emits elementCompleted or elementChanged, depending on buildsAlike. Rows report
 * click, duplicate and delete as signals that carry the row's id at the moment of the click.
 */
#include "ui/panels/element_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "lettering/symbols.h"
#include "plate/plate.h"
#include "ui/common/elided_label.h"
#include "ui/common/icons.h"
#include "ui/common/plain_text.h"
#include "ui/common/theme.h"
#include "ui/panels/form_controls.h"
#include "ui/panels/parameter_form.h"
#include "ui/panels/symbol_picker.h"

namespace kantholz::ui {
namespace {
// The order of the add buttons. Each string is both the kind sent with addRequested and the
// button's "kind" property, which addButton looks up.
const char* const kKinds[] = {"text", "qr", "symbol"};

// The members of a record as the form's values (records and lists that the
// program does not know are not among its rows).
ParamValues formValues(const PlateElement& element) {
  ParamValues values;
  for (const auto& [key, value] : element.members) {
    // Only double, bool and string members become form values; any other alternative of the member
    // variant is skipped without a value.
    if (const double* d = std::get_if<double>(&value))
      values.set(key, *d);
    else if (const bool* b = std::get_if<bool>(&value))
      values.set(key, *b);
    else if (const std::string* s = std::get_if<std::string>(&value))
      values.set(key, *s);
  }
  return values;
}

// Whether two records of one element give the same shape. Filling in a
// default the build already assumes changes nothing; a QR record without
// `qrMode` is built as a link but its rows start at "WLAN-Zugang".
bool buildsAlike(const PlateElement& a, const PlateElement& b) {
  // wrapW is compared only when wrapping is on. Two records that differ only in a wrap width
  // neither of them uses therefore still count as alike.
  const bool wrap = a.autoWrap();
  return a.kind() == b.kind() && a.x() == b.x() && a.y() == b.y() && a.rot() == b.rot() && a.size() == b.size() &&
         a.text() == b.text() && wrap == b.autoWrap() && (!wrap || a.wrapW() == b.wrapW()) && a.align() == b.align() &&
         a.lineGap() == b.lineGap() && a.qrMode() == b.qrMode() && a.ssid() == b.ssid() &&
         a.password() == b.password() && a.security() == b.security() && a.qrText() == b.qrText() &&
         a.symbol() == b.symbol() && a.frame() == b.frame();
}

// The tooltip also serves as the accessible name, so the hover text and the spoken label are the
// same German word.
QToolButton* rowButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(themedIcon(icon));
  b->setIconSize({16, 16});
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// Any kind other than "qr" or "symbol", including an empty or unknown string, is named Text;
// elementKindIcon falls back to the text icon the same way.
QString elementKindName(const std::string& kind) {
  if (kind == "qr") return QStringLiteral("QR-Code");
  if (kind == "symbol") return QStringLiteral("Symbol");
  return QStringLiteral("Text");
}

QIcon elementKindIcon(const std::string& kind, const QString& colorToken) {
  if (kind == "qr") return themedIcon(QStringLiteral("qr_code_2"), colorToken);
  if (kind == "symbol") return themedIcon(QStringLiteral("star"), colorToken);
  return themedIcon(QStringLiteral("title"), colorToken);
}

QIcon elementIcon(const PlateElement& element, const QString& colorToken) {
  // A symbol id that the lettering table doesn't know falls through to the generic star icon of
  // the kind.
  if (element.kind() == "symbol")
    if (const lettering::Symbol* symbol = lettering::findSymbol(element.symbol()))
      return symbolIcon(*symbol, colorToken);
  return elementKindIcon(element.kind(), colorToken);
}

// --- ElementRow ---------------------------------------------------------------------

ElementRow::ElementRow(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("elementRow"));
  setAttribute(Qt::WA_StyledBackground);
  setCursor(Qt::PointingHandCursor);
  // Clicking a row takes the focus out of the form's entries (they commit),
  // so the arrow keys then move the element.
  setFocusPolicy(Qt::StrongFocus);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(10, 4, 4, 4);
  line->setSpacing(8);
  iconLabel_ = new QLabel(this);
  iconLabel_->setObjectName(QStringLiteral("elementIcon"));
  iconLabel_->setTextFormat(Qt::PlainText);
  iconLabel_->setFixedSize(kIconSize, kIconSize);
  line->addWidget(iconLabel_);
  // The caption alone gets the stretch factor, so the kind label and the two buttons keep their
  // width and a long caption is elided instead.
  caption_ = new ElidedLabel(this);
  caption_->setObjectName(QStringLiteral("elementCaption"));
  line->addWidget(caption_, 1);
  kind_ = plainLabel({}, QStringLiteral("elementKind"), this);
  line->addWidget(kind_);
  duplicate_ = rowButton(QStringLiteral("content_copy"), QStringLiteral("Duplizieren"),
                         QStringLiteral("elementDuplicate"), this);
  line->addWidget(duplicate_);
  delete_ = rowButton(QStringLiteral("delete"), QStringLiteral("Löschen"), QStringLiteral("elementDelete"), this);
  line->addWidget(delete_);
  connect(duplicate_, &QToolButton::clicked, this, &ElementRow::duplicateClicked);
  connect(delete_, &QToolButton::clicked, this, &ElementRow::deleteClicked);
}

void ElementRow::showElement(const PlateElement& element, bool selected, bool incomplete) {
  id_ = element.id();
  caption_->setText(qs(elementCaption(element)));
  kind_->setText(elementKindName(element.kind()));
  // Marked until the person enters the Wi-Fi password again.
  if (incomplete) kind_->setText(QStringLiteral("Passwort fehlt"));
  kind_->setToolTip(incomplete
                        ? QStringLiteral("WLAN-Passwort fehlt: Der QR-Code ist unvollständig, bis du es neu eingibst.")
                        : QString());
  // The dynamic property drives the style sheet. The label is repolished only when the value
  // actually flips, not on every render.
  if (kind_->property("incomplete").toBool() != incomplete) {
    kind_->setProperty("incomplete", incomplete);
    Theme::repolish(kind_);
  }
  // Rendered at the widget's device pixel ratio so the 18 px icon stays sharp on high-density
  // screens; the selected row uses the accent colour.
  icon_ = elementIcon(element, selected ? QStringLiteral("accent") : QStringLiteral("text2"));
  iconLabel_->setPixmap(icon_.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
  setAccessibleName(caption_->text());
  // The invalid-property check makes the first call set the property and repolish even when
  // selected is false, which already equals the initial selected_.
  if (selected != selected_ || !property("selected").isValid()) {
    selected_ = selected;
    setProperty("selected", selected);
    Theme::repolish(this);
  }
}

QString ElementRow::caption() const { return caption_->text(); }

bool ElementRow::incomplete() const { return kind_->property("incomplete").toBool(); }

QString ElementRow::kindName() const { return kind_->text(); }

// Rendered at ratio 1.0, so the image is always 18×18 whatever the screen, for comparing what the
// row shows.
QImage ElementRow::iconImage() const { return icon_.pixmap(QSize(kIconSize, kIconSize), 1.0).toImage(); }

void ElementRow::mousePressEvent(QMouseEvent* event) {
  // Records only a left press on the row itself. The release handler requires it, so a press that
  // began elsewhere emits nothing.
  pressed_ = event->button() == Qt::LeftButton;
  QFrame::mousePressEvent(event);
}

void ElementRow::mouseReleaseEvent(QMouseEvent* event) {
  // Press on the row, drag off and release outside rect(): pressed_ is true but the point fails
  // contains(), so no click is emitted and pressed_ is reset anyway.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) emit clicked();
}

void ElementRow::keyPressEvent(QKeyEvent* event) {
  // Only a bare Space selects. Space with modifiers and every other key, such as the arrows, go to
  // QFrame's default handling.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    emit clicked();
    return;
  }
  QFrame::keyPressEvent(event);
}

// --- ElementPanel -------------------------------------------------------------------

ElementPanel::ElementPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("elementPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 6, 16, 4);
  layout->setSpacing(12);

  listSection_ = new Section(QStringLiteral("Elemente"), false, this);
  listSection_->setObjectName(QStringLiteral("elementSection"));
  listSection_->bodyLayout()->setSpacing(10);
  layout->addWidget(listSection_);

  auto* adders = new QHBoxLayout;
  adders->setContentsMargins(0, 0, 0, 0);
  adders->setSpacing(6);
  for (const char* kind : kKinds) {
    auto* b = new QPushButton(elementKindName(kind), listSection_->body());
    b->setObjectName(QStringLiteral("addElement"));
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setIcon(elementKindIcon(kind));
    b->setIconSize({16, 16});
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // three equal widths
    adders->addWidget(b, 1);
    addButtons_.push_back(b);
    // Copied into a std::string and captured by value, so each button's lambda emits its own kind
    // after the loop has moved on.
    const std::string k = kind;
    connect(b, &QPushButton::clicked, this, [this, k] { emit addRequested(k); });
  }
  listSection_->bodyLayout()->addLayout(adders);

  auto* list = new QWidget(listSection_->body());
  list->setObjectName(QStringLiteral("elementList"));
  rowLayout_ = new QVBoxLayout(list);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(4);
  listSection_->bodyLayout()->addWidget(list);
  // Shown only while the element list is empty; syncRows toggles it on each render.
  emptyLine_ = plainLabel(QStringLiteral("Noch keine Elemente. Füge oben welche hinzu."),
                          QStringLiteral("elementEmpty"), listSection_->body());
  emptyLine_->setWordWrap(true);
  listSection_->bodyLayout()->addWidget(emptyLine_);

  autoLayout_ = new QPushButton(QStringLiteral("Automatisch anordnen"), listSection_->body());
  autoLayout_->setObjectName(QStringLiteral("autoLayout"));
  autoLayout_->setFlat(true);
  autoLayout_->setCursor(Qt::PointingHandCursor);
  auto* linkLine = new QHBoxLayout;
  linkLine->setContentsMargins(0, 0, 0, 0);
  linkLine->addWidget(autoLayout_);
  linkLine->addStretch(1);
  listSection_->bodyLayout()->addLayout(linkLine);
  connect(autoLayout_, &QPushButton::clicked, this, &ElementPanel::autoLayoutRequested);

  hint_ = plainLabel(QStringLiteral("Elemente in der Vorschau anklicken und ziehen. Mausrad über dem gewählten "
                                    "Element ändert die Größe, Entf löscht es."),
                     QStringLiteral("elementHint"), listSection_->body());
  hint_->setWordWrap(true);
  listSection_->bodyLayout()->addWidget(hint_);

  // The editor section stays hidden until syncEditor finds a selected element.
  editorSection_ = new Section(QStringLiteral("Text bearbeiten"), false, this);
  editorSection_->setObjectName(QStringLiteral("elementEditor"));
  editorSection_->setAttribute(Qt::WA_StyledBackground);
  editorSection_->layout()->setContentsMargins(12, 2, 12, 14);
  // While the section is collapsed, the bottom margin shrinks from 14 to 2 so a closed header
  // leaves no large gap.
  connect(editorSection_, &Section::openChanged, this,
          [this](bool open) { editorSection_->layout()->setContentsMargins(12, 2, 12, open ? 14 : 2); });
  editorSection_->bodyLayout()->setSpacing(14);
  picker_ = new SymbolPicker(editorSection_->body());
  editorSection_->bodyLayout()->addWidget(picker_);
  fields_ = new ParamFields(editorSection_->body());
  editorSection_->bodyLayout()->addWidget(fields_);
  editorSection_->hide();
  layout->addWidget(editorSection_);

  // The chosen symbol is applied to the editor's current record, not the panel's possibly stale
  // copy. With nothing selected, the choice is dropped.
  connect(picker_, &SymbolPicker::symbolChosen, this, [this](const std::string& id) {
    PlateElement* e = freshEditedElement();
    if (!e) return;
    e->set("symbol", id);
    showEdited();
    emit elementChanged(*e);
  });
}

ElementRow* ElementPanel::row(const std::string& id) const {
  for (ElementRow* r : rows_)
    if (r->id() == id) return r;
  return nullptr;
}

QPushButton* ElementPanel::addButton(const std::string& kind) const {
  for (QPushButton* b : addButtons_)
    if (b->property("kind").toString().toStdString() == kind) return b;
  return nullptr;
}

void ElementPanel::render(const ElementList& elements, const std::optional<std::string>& selected, Size2 plate) {
  elements_ = elements;
  selected_ = selected;
  plate_ = plate;
  // The list section is reopened on every render, even if the user had collapsed it.
  listSection_->setOpen(true);
  syncRows();
  syncEditor();
}

void ElementPanel::syncRows() {
  // One row per element in list order; rows are reused, so a row being
  // clicked is never deleted under the click (surplus rows go later).
  while (rows_.size() > elements_.size()) {
    ElementRow* surplus = rows_.back();
    rows_.pop_back();
    // Hidden and taken out of the layout right away, so it disappears at once even though the
    // object lives on until deleteLater runs.
    surplus->hide();
    rowLayout_->removeWidget(surplus);
    surplus->deleteLater();
  }
  while (rows_.size() < elements_.size()) {
    auto* r = new ElementRow(rowLayout_->parentWidget());
    rowLayout_->addWidget(r);
    rows_.push_back(r);
    // The row's id at the time of the click, not at the time it was made.
    connect(r, &ElementRow::clicked, this, [this, r] {
      // With selected_ "a", clicking row "a" emits nullopt (deselect), and clicking row "b" emits
      // "b".
      emit selectRequested(selected_ == r->id() ? std::nullopt : std::optional<std::string>(r->id()));
    });
    connect(r, &ElementRow::duplicateClicked, this, [this, r] { emit duplicateRequested(r->id()); });
    connect(r, &ElementRow::deleteClicked, this, [this, r] { emit removeRequested(r->id()); });
  }
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    // Every render rewrites all rows by position. A reused row takes the id of whatever element
    // now sits at its index, which is why the click lambdas read r->id() only when fired.
    rows_[i]->showElement(elements_[i], selected_ == elements_[i].id(), awaitsPassword(elements_[i]));
    rows_[i]->show();
  }
  emptyLine_->setVisible(elements_.empty());
}

bool ElementPanel::awaitsPassword(const PlateElement& element) const {
  // An unset callback counts as not waiting for a password.
  return passwordAwaited && passwordAwaited(element);
}

PlateElement* ElementPanel::editedElement() {
  // Returns a pointer into elements_, which stays valid only until the next render replaces the
  // list.
  if (!selected_) return nullptr;
  for (PlateElement& e : elements_)
    if (e.id() == *selected_) return &e;
  return nullptr;
}

PlateElement* ElementPanel::freshEditedElement() {
  PlateElement* e = editedElement();
  // The panel's copy is overwritten only when the callback is set and knows the id; otherwise the
  // edit starts from the panel's own copy.
  if (e && currentRecord)
    if (std::optional<PlateElement> now = currentRecord(e->id())) *e = std::move(*now);
  return e;
}

void ElementPanel::showEdited() {
  // If the edited element has no row, nothing is redrawn.
  if (const PlateElement* e = editedElement())
    if (ElementRow* r = row(e->id())) r->showElement(*e, true, awaitsPassword(*e));
}

void ElementPanel::syncEditor() {
  PlateElement* e = editedElement();
  // fieldsId_ is cleared so that selecting the same element again later builds its rows anew,
  // instead of only refreshing rows that may hold stale widgets.
  if (!e) {
    editorSection_->hide();
    fieldsId_.clear();
    return;
  }
  const std::string kind = e->kind();
  // The rows depend on the plate size (the position limits), which is why the plate size is part
  // of the rebuild check below.
  std::vector<ParamDef> params = elementParams(kind, plate_.w, plate_.h);

  // Selecting completes the record with the defaults of its rows.
  const PlateElement before = *e;
  for (const ParamDef& def : params)
    if (!e->has(def.key)) e->setParam(def.key, def.defaultValue);
  // A record that gained only defaults the build already assumes compares alike and emits
  // elementCompleted. A QR record without qrMode gains its first row's mode, which the build reads
  // differently, so buildsAlike fails and elementChanged is emitted.
  if (*e != before) {
    if (ElementRow* r = row(e->id())) r->showElement(*e, true, awaitsPassword(*e));
    if (buildsAlike(before, *e))
      emit elementCompleted(*e);
    else
      emit elementChanged(*e);
  }

  // For example, a QR element's header reads "QR-CODE BEARBEITEN".
  editorSection_->header()->setText(QStringLiteral("%1 bearbeiten").arg(elementKindName(kind)).toUpper());
  editorSection_->setOpen(true);
  picker_->setVisible(kind == "symbol");
  if (kind == "symbol") picker_->setCurrent(e->symbol());

  const ParamValues values = formValues(*e);
  // Same element, kind and plate size means only the values are refreshed, which keeps the focused
  // entry and its typed text. fieldsPlate_ starts at −1×−1, so the first selection always builds.
  const bool sameRows =
      fieldsId_ == e->id() && fieldsKind_ == kind && fieldsPlate_.w == plate_.w && fieldsPlate_.h == plate_.h;
  if (sameRows) {
    fields_->refresh(values);
  } else {
    fieldsId_ = e->id();
    fieldsKind_ = kind;
    fieldsPlate_ = plate_;
    fields_->build(
        std::move(params), values,
        [this](const std::string& key, const ParamValue& value, const ParamValues&) {
          PlateElement* edited = freshEditedElement();
          if (!edited) return;
          edited->setParam(key, value);
          showEdited();
          emit elementChanged(*edited);
        },
        true);
  }
  // Shown last, after the picker and rows are set, so the section never appears with the previous
  // element's contents.
  editorSection_->show();
}

}  // namespace kantholz::ui
