// The sidebar: brand, the file buttons, the project line, the template
// navigation with its search, the account area and the foot line.
#pragma once

#include <QFrame>
#include <QSet>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "editor/ports.h"
#include "editor/settings_store.h"
#include "templates/model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kantholz::ui {

class ElidedLabel;

inline constexpr const char* kNavClosedKey = "kantholz.nav.closed";

class NavigationPanel : public QFrame {
  Q_OBJECT
 public:
  // Reads the closed groups from the settings once.
  NavigationPanel(editor::SettingsStore& settings, QWidget* parent = nullptr);

  // The open template: its row is marked and its group opened (which counts
  // as the user opening it).
  void setCurrent(const TemplateDef& def);
  void setProjectLine(const editor::ProjectLine& line);

  QLineEdit* searchField() const { return search_; }
  QPushButton* projectsButton() const { return projectsButton_; }
  QPushButton* saveButton() const { return saveButton_; }
  QWidget* accountArea() const { return accountArea_; }
  QWidget* footLine() const { return foot_; }
  ElidedLabel* projectLine() const { return projectLine_; }

  // What the list shows now.
  std::vector<QString> shownCategories() const;
  bool isGroupOpen(const QString& category) const;
  // As a click on the group's head.
  void toggleGroup(const QString& category);
  // The template rows of open groups, in order.
  std::vector<const TemplateDef*> shownTemplates() const;
  // The text shown when nothing matches ("" while something does).
  QString emptyText() const;
  const QSet<QString>& closedGroups() const { return closed_; }

 signals:
  void templateChosen(const kantholz::TemplateDef* def);
  void projectsClicked();
  void saveClicked();
  void aboutClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    const TemplateDef* def;
    QPushButton* button;
  };
  struct Group {
    QString category;
    QPushButton* header;
    QWidget* rows;
    std::vector<Row> members;
    bool open;
  };

  void renderNavList();
  void setGroupOpen(Group& group, bool open);
  void writeClosed();
  void markCurrent();
  Group* findGroup(const QString& category);
  const Group* findGroup(const QString& category) const;

  editor::SettingsStore& settings_;
  QSet<QString> closed_;
  std::string currentId_;

  QPushButton* projectsButton_;
  QPushButton* saveButton_;
  ElidedLabel* projectLine_;
  QLineEdit* search_;
  QScrollArea* scroll_;
  QWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<Group> groups_;
  QWidget* accountArea_;
  QWidget* foot_;
  QPushButton* aboutLink_;
};

}  // namespace kantholz::ui
