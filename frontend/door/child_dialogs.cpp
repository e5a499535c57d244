/*
 * Keeps the main dialog's child dialogs in singly linked lists. Items are appended at the tail,
 * one node is unlinked by the address a closing dialog posts, and every node can be freed with or
 * without its dialog.
 */
#include "frontend/door/child_dialogs.h"

#include <new>

dialog_node* node_list_append(dialog_node* head, child_dialog* item)
{
    // With nothrow, a failed allocation returns the list as it was, and the item is left out of
    // it.
    auto* n = new (std::nothrow) dialog_node{nullptr, item};
    if (!n)
        return head;
    if (!head)
        return n;
    dialog_node* last = head;
    while (last->next)
        last = last->next;
    last->next = n;
    return head;
}

child_dialog* node_list_take(dialog_node*& head, int64_t dlg)
{
    // Walking the link pointers lets the head and inner nodes be unlinked the same way; only the
    // first match is taken.
    for (dialog_node** link = &head; *link; link = &(*link)->next) {
        dialog_node* n = *link;
        if (dialog_wparam(n->dlg) != dlg)
            continue;
        *link = n->next;
        child_dialog* d = n->dlg;
        delete n;
        return d;
    }
    return nullptr;
}

void node_list_free(dialog_node*& head)
{
    while (head) {
        dialog_node* n = head;
        head = n->next;
        delete n;
    }
}

void delete_child_dialogs(dialog_node*& head)
{
    while (head) {
        dialog_node* n = head;
        head = n->next;
        if (n->dlg) {
            // stop_link comes before delete, so the dialog's threads are stopped while it still
            // exists.
            n->dlg->stop_link();
            delete n->dlg;
        }
        delete n;
    }
}
