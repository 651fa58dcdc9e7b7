// The parameter form: grouped input controls for a list of parameter
// definitions (ParamFields), and the template form of the inspector with
// its preset band "Schnellauswahl" (ParameterForm).
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "templates/model.h"

class QComboBox;
class QFrame;
class QVBoxLayout;

namespace kantholz::editor {
class EditorApp;
}

namespace kantholz::ui {

class Section;

// Draws any list of parameter definitions with their values and reports
// each change the user makes. The values it was built with are kept only to
// evaluate the visibility rules and to show a value in every row that edits
// the same key; the owner of the values gets every change through onChange.
class ParamFields : public QWidget {
  Q_OBJECT
 public:
  // key, new value, and all values after the change.
  using ChangeFn = std::function<void(const std::string& key, const ParamValue& value, const ParamValues& values)>;

  explicit ParamFields(QWidget* parent = nullptr);

  // Empties the form and draws `params` with `values`. With `flat` the rows
  // stand without group headers (the element properties). onChange is not
  // called while building.
  void build(std::vector<ParamDef> params, ParamValues values, ChangeFn onChange, bool flat = false);

  // Shows new values in the rows already built from the same definitions
  // (a drag or an entry in progress goes on) and opens every section again.
  void refresh(ParamValues values);

  const ParamValues& values() const { return values_; }
  // The row of a parameter (several when definitions share the key).
  std::vector<QWidget*> rows(const std::string& key) const;
  const std::vector<Section*>& sections() const { return sections_; }

 private:
  struct Field {
    const ParamDef* def;
    QWidget* row;
    Section* section;
    std::function<void(const ParamValue&)> show;  // shows a value without reporting it
  };

  // A row for the definition: its label and control, the hint below.
  QWidget* makeRow(const ParamDef& def, Field& field);
  // The control of each kind of parameter, added to the row's column; each
  // sets field.show.
  void addNumber(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column);
  void addTextArea(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column);
  void addTextEntry(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column);
  void addToggle(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column);
  void addColorChoice(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column);
  void addChoice(const ParamDef& def, Field& field, QWidget* row, QVBoxLayout* column);
  void changed(const ParamDef& def, ParamValue value, QWidget* from);
  void applyVisibility();

  std::vector<ParamDef> params_;
  ParamValues values_;
  ChangeFn onChange_;
  std::vector<Field> fields_;
  std::vector<Section*> sections_;
  QWidget* content_ = nullptr;
  bool building_ = false;
};

// The template form of the inspector: the preset band above the groups.
// Every change goes to the editor, which owns the values.
class ParameterForm : public QWidget {
  Q_OBJECT
 public:
  explicit ParameterForm(QWidget* parent = nullptr);

  void attach(editor::EditorApp& app);
  // The editor's renderForm.
  void render(const TemplateDef& def, const ParamValues& values);
  // The editor's markPreset: the label the preset selector shows.
  void markPreset(const std::string& label);

  ParamFields* fields() const { return fields_; }
  QComboBox* presetSelector() const { return presets_; }

 private:
  // Gone before the widgets when the window closes; an entry that commits as
  // it loses the focus then reaches nothing.
  QPointer<editor::EditorApp> app_;
  const TemplateDef* template_ = nullptr;
  QFrame* presetBand_;
  QComboBox* presets_;
  ParamFields* fields_;
};

}  // namespace kantholz::ui
