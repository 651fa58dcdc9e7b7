// The element panel of a plate, at the top of the inspector: buttons that add
// a text, a QR code or a symbol, the list of the plate's elements, the
// automatic layout, and the editor of the selected element (its symbol
// picker and its property rows). It only shows and edits: every change
// leaves through a signal for the editor, which owns the elements.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plate/element.h"
#include "templates/model.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kantholz::ui {

class ElidedLabel;
class ParamFields;
class Section;
class SymbolPicker;

// "Text", "QR-Code" or "Symbol".
QString elementKindName(const std::string& kind);
// The icon of an element's row: a symbol element's own symbol when the table
// knows it, else the icon of its kind (a T, a QR pattern, a star).
QIcon elementIcon(const PlateElement& element, const QString& colorToken = QStringLiteral("text2"));
QIcon elementKindIcon(const std::string& kind, const QString& colorToken = QStringLiteral("text2"));

// One row of the element list: icon, caption, kind name, duplicate and
// delete. A click anywhere else on the row reports `clicked`.
class ElementRow : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 18;

  explicit ElementRow(QWidget* parent = nullptr);
  // `incomplete`: the Wi-Fi code waits for its password (it is marked).
  void showElement(const PlateElement& element, bool selected, bool incomplete = false);
  bool incomplete() const;
  const std::string& id() const { return id_; }
  bool isSelected() const { return selected_; }
  // What the row shows (for looking at it).
  QString caption() const;
  QString kindName() const;
  QImage iconImage() const;
  QToolButton* duplicateButton() const { return duplicate_; }
  QToolButton* deleteButton() const { return delete_; }

 signals:
  void clicked();
  void duplicateClicked();
  void deleteClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string id_;
  bool selected_ = false;
  bool pressed_ = false;
  QIcon icon_;
  QLabel* iconLabel_;
  ElidedLabel* caption_;
  QLabel* kind_;
  QToolButton* duplicate_;
  QToolButton* delete_;
};

class ElementPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ElementPanel(QWidget* parent = nullptr);

  // The editor's renderElements: the plate's elements, the selection and the
  // plate's size in mm (the property rows' position limits). The rows and
  // the editor are updated in place, so an entry being typed in, the picker's
  // search and the inspector's scroll position stay.
  void render(const ElementList& elements, const std::optional<std::string>& selected, Size2 plate);

  // The editor's record of an element as it is now. The editor changes
  // records without drawing the panel again (a new plate width scales the
  // positions), so an edit starts from this record, never from an older copy.
  std::function<std::optional<PlateElement>(const std::string& id)> currentRecord;
  // Whether an element (as the panel holds it) is a Wi-Fi code of an opened
  // file that still waits for its password.
  std::function<bool(const PlateElement& element)> passwordAwaited;

  const std::vector<ElementRow*>& rows() const { return rows_; }
  ElementRow* row(const std::string& id) const;
  QPushButton* addButton(const std::string& kind) const;
  QPushButton* autoLayoutButton() const { return autoLayout_; }
  QLabel* emptyLine() const { return emptyLine_; }
  QLabel* hint() const { return hint_; }
  Section* listSection() const { return listSection_; }
  // The editor of the selected element; hidden while none is selected.
  Section* editorSection() const { return editorSection_; }
  SymbolPicker* symbolPicker() const { return picker_; }
  ParamFields* fields() const { return fields_; }

 signals:
  void addRequested(const std::string& kind);
  void removeRequested(const std::string& id);
  void duplicateRequested(const std::string& id);
  // Another row chosen, or none when the selected row is clicked again.
  void selectRequested(const std::optional<std::string>& id);
  // A property or the symbol of the selected element was edited: the whole
  // record after the edit.
  void elementChanged(const PlateElement& element);
  // Selecting an element filled in the members its property rows show; the
  // build reads them the same, so nothing needs building.
  void elementCompleted(const PlateElement& element);
  void autoLayoutRequested();

 private:
  void syncRows();
  void syncEditor();
  PlateElement* editedElement();
  bool awaitsPassword(const PlateElement& element) const;
  // The edited element brought up to the editor's record, ready for an edit.
  PlateElement* freshEditedElement();
  void showEdited();  // the edited element's row after an edit

  ElementList elements_;
  std::optional<std::string> selected_;
  Size2 plate_;

  Section* listSection_;
  std::vector<QPushButton*> addButtons_;
  QVBoxLayout* rowLayout_;
  std::vector<ElementRow*> rows_;
  QLabel* emptyLine_;
  QPushButton* autoLayout_;
  QLabel* hint_;

  Section* editorSection_;
  SymbolPicker* picker_;
  ParamFields* fields_;
  // What the property rows were built for: a new element, kind or plate size
  // builds them again, anything else only shows the new values.
  std::string fieldsId_;
  std::string fieldsKind_;
  Size2 fieldsPlate_{-1, -1};
};

}  // namespace kantholz::ui
