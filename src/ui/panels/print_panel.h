// The print panel "Drucken" of two-colour plates: how the printer changes
// filament, which slicer, the layer heights, and the guide the editor works
// out from them (pause layer, a thickness fix, the slicer's steps).
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "editor/ports.h"

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace kantholz::editor {
class EditorApp;
}

namespace kantholz::ui {

class Section;
class FormComboBox;

class PrintPanel : public QWidget {
  Q_OBJECT
 public:
  explicit PrintPanel(QWidget* parent = nullptr);

  void attach(editor::EditorApp& app);
  // The editor's renderPrint; none hides the panel.
  void render(const std::optional<editor::PrintPanel>& panel);

  Section* section() const { return section_; }
  QComboBox* printerList() const;
  QComboBox* slicerList() const;
  // Marks the slicers installed on this computer (print-setting values) in
  // the slicer list: "PrusaSlicer · installiert".
  void markInstalled(const QStringList& slicers);
  QComboBox* layerList() const;
  QComboBox* firstLayerList() const;
  QWidget* layerLists() const { return layerRow_; }
  QWidget* guide() const { return guide_; }

 private:
  void changeSettings(const std::function<void(editor::PrintSettings&)>& change);
  void drawGuide(const editor::PrintGuide& guide);

  QPointer<editor::EditorApp> app_;
  Section* section_;
  FormComboBox* mode_;
  FormComboBox* slicer_;
  FormComboBox* layer_;
  FormComboBox* firstLayer_;
  QWidget* layerRow_;
  QVBoxLayout* guideLayout_;
  QWidget* guide_ = nullptr;
};

}  // namespace kantholz::ui
