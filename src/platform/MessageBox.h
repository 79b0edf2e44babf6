#pragma once

#include <QString>

#include <functional>

namespace platform {

enum class MessageIcon { kStop, kInformation };

// Shows `text` in a modal message box with `icon`, an OK button and `caption`
// as its title, and returns when the user has closed it. The windows install
// the real box with SetMessagePresenter; until then the text goes to stderr.
void MsgBox(const QString& text, MessageIcon icon, const QString& caption);

using MessagePresenter =
    std::function<void(const QString& text, MessageIcon icon, const QString& caption)>;

// Replaces the presenter and returns the previous one.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// While alive, message boxes go to `presenter`; the previous one comes back
// on destruction.
class ScopedMessagePresenter {
 public:
  explicit ScopedMessagePresenter(MessagePresenter presenter);
  ~ScopedMessagePresenter();
  ScopedMessagePresenter(const ScopedMessagePresenter&) = delete;
  ScopedMessagePresenter& operator=(const ScopedMessagePresenter&) = delete;

 private:
  MessagePresenter previous_;
};

}  // namespace platform
