// The undo history of the open instance: snapshots (the project text of a
// state) before the current one, the current one, and the undone ones.
// Plain strings only: EditorApp takes the snapshots and applies them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kantholz::editor {

inline constexpr std::size_t kHistoryLimit = 100;

class UndoHistory {
 public:
  // Forgets every step; `now` is the state the history stands on.
  void reset(std::string now);
  // A new step when `now` differs from the current state (and a current
  // state is known): the old one goes to the past (the oldest of more than
  // kHistoryLimit is dropped), the redo steps are gone. Returns whether a
  // step was added.
  bool record(std::string now);
  // The state to go back to, which becomes the current one; none when the
  // past is empty.
  std::optional<std::string> undo();
  // The undone state to go forward to, which becomes the current one; none
  // when nothing was undone.
  std::optional<std::string> redo();

  // Whether undo would change anything while the instance stands at `now`.
  bool canUndo(const std::string& now) const { return !(past.empty() && now == current); }
  bool canRedo() const { return !future.empty(); }
  std::size_t pastSize() const { return past.size(); }
  // Whether the history stands on this state.
  bool standsOn(const std::string& now) const { return current == now; }
  // Whether a current state is known.
  bool hasState() const { return !current.empty(); }
  // After a reload: `earlier`'s past and current state come before the
  // current one, so undo goes back to them (the oldest beyond
  // kHistoryLimit dropped).
  void follow(UndoHistory earlier);
  // The current state was completed without a step of its own (the
  // automatic layout of the elements).
  void restate(std::string now) { current = std::move(now); }

 private:
  std::vector<std::string> past;
  std::vector<std::string> future;
  std::string current;
};

}  // namespace kantholz::editor
