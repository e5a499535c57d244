// The lists of open child dialogs of the main dialog (patch dialogs, debug
// consoles): singly linked nodes {next, dialog}. A child dialog posts
// WM_PATCH_DLG_CLOSED or WM_DEBUG_DLG_CLOSED with itself as wparam when it
// closes; the main dialog then unlinks and deletes it.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

// A dialog the main dialog keeps in one of its lists.
class child_dialog : public ui::dialog {
public:
    using ui::dialog::dialog;
    // Stops the dialog's own link and threads and joins them (a debug
    // console's connection and receive thread). Called before it is deleted
    // by the main dialog's close; dialogs without a link keep the default.
    virtual void stop_link() {}
};

struct dialog_node {
    dialog_node* next = nullptr;
    child_dialog* dlg = nullptr;
};

// Appends a node {next, item} at the end and returns the head; when no
// memory can be had the list is returned unchanged.
dialog_node* node_list_append(dialog_node* head, child_dialog* item);
// Unlinks the node holding `dlg` (compared by address, never dereferenced
// unless found) and returns its dialog, or null when no node holds it.
child_dialog* node_list_take(dialog_node*& head, int64_t dlg);
// Frees every node (the dialogs are not touched).
void node_list_free(dialog_node*& head);
// Stops each dialog's link (stop_link), deletes it and frees its node.
void delete_child_dialogs(dialog_node*& head);
// The wparam a child dialog posts: its own address.
inline int64_t dialog_wparam(const child_dialog* d) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(d)); }
