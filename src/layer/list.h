// The program's doubly linked lists of heap nodes (listing, wildcard matches, archivers) all
// append the same way.
#pragma once

template <typename Node>
void AppendNode(Node*& head, Node*& tail, Node* node) {
  node->next = nullptr;
  node->prev = tail;
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
}
