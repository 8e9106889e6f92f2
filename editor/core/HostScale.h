#pragma once
// What an editor and its host have said of the scale: the host's last
// usable word, the scale whose size the host last had, and a request for a
// size under way. Both platform editors keep one.
// Threads: the host's user-interface thread.
#include <optional>

#include "contract/EditorWindow.h"
#include "editor/core/UiScaleChoice.h"

inline EditorSize editorSizeAt(UiScale s) noexcept { return {editorWidthAt(s), editorHeightAt(s)}; }

class HostScale {
public:
    // Where requests go; null: the host sizes its window to the editor's.
    void setHost(EditorHost* host) noexcept { host_ = host; }

    // Keeps a usable factor; false for one to pass over, as if none was sent.
    bool hear(double factor) {
        if (!snapUiScale(factor)) return false;
        word_ = factor;
        return true;
    }
    std::optional<double> word() const noexcept { return word_; }

    // A request is under way: a word the host sends inside it is only kept.
    bool asking() const noexcept { return asking_.has_value(); }
    // The scale whose size the host last had.
    std::optional<UiScale> told() const noexcept { return told_; }

    // The size to answer the host, which then has it: during a request the
    // one asked for, else `current`.
    EditorSize answer(UiScale current) const {
        told_ = asking_ ? *asking_ : current;
        return editorSizeAt(*told_);
    }

    // The scale to show for `wanted`: asked of the host unless it has that
    // size already; a refused request gets the scale that fits room().
    template <class Room>
    UiScale settle(UiScale wanted, bool hostHasIt, Room&& room) {
        told_ = settleUiScale(wanted, [&](UiScale w) { return hostHasIt || ask(w); }, room);
        return *told_;
    }

private:
    bool ask(UiScale s) {
        if (!host_) return true;
        asking_ = s;
        const bool taken = host_->requestSize(editorSizeAt(s));
        asking_.reset();
        return taken;
    }

    EditorHost* host_ = nullptr;
    std::optional<double> word_;
    std::optional<UiScale> asking_;
    mutable std::optional<UiScale> told_;
};
