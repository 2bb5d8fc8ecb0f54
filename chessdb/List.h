#pragma once

#include <cstdint>
#include <iostream>
#include <new>
#include <utility>

#include "chessdb/ClassPool.h"

// Doubly linked list of copies with a built-in cursor. Lists are built and
// dropped continually while games are read and searched, so every instance
// type keeps a pool of nodes that never goes back to the heap: taking a node
// is a pop and releasing one a push.
template <class T>
class List {
public:
    List() = default;
    List(const List& other) { CopyFrom(other); }
    ~List() { RemoveAll(); }

    List& operator=(const List& other) {
        if (this != &other) {
            RemoveAll();
            CopyFrom(other);
        }
        return *this;
    }

    // The cursor operations answer true when nothing is current afterwards.
    bool First() {
        current = first;
        currentIndex = current ? 1 : 0;
        return current == nullptr;
    }

    bool Last() {
        current = last;
        currentIndex = current ? size : 0;
        return current == nullptr;
    }

    bool Next() {
        if (!current)
            return true;
        current = current->next;
        currentIndex = current ? currentIndex + 1 : 0;
        return current == nullptr;
    }

    T* Element() const { return current ? &current->element : nullptr; }

    int32_t Index() const { return currentIndex; }

    bool Index(int32_t n) {
        if (n > size) {
            std::cerr << "ERROR: index " << n << " does not exist. "
                      << "There are only " << size << " elements in the list" << std::endl;
            return true;
        }
        if (n < 1) {
            std::cerr << "ERROR: Index should be at least 1" << std::endl;
            return true;
        }
        Node* node = first;
        int32_t k = 1;
        while (node && k < n) {
            node = node->next;
            ++k;
        }
        if (!node) {
            std::cerr << "ERROR: inconsistency in the List class. Actual size (" << k - 1
                      << ") differs from remembered size (" << size << ")" << std::endl;
            current = nullptr;
            currentIndex = 0;
            return true;
        }
        current = node;
        currentIndex = n;
        return false;
    }

    int32_t Size() const { return size; }

    // Position (from 1) of the first element equal to the value, 0 when none;
    // the cursor is left alone.
    template <class U>
    int32_t inList(const U& value) const {
        int32_t k = 1;
        for (Node* node = first; node; node = node->next, ++k)
            if (node->element == value)
                return k;
        return 0;
    }

    bool AddLast(const T& value) {
        Node* node = TakeNode(value);
        node->next = nullptr;
        node->prev = last;
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        ++size;
        current = nullptr;
        currentIndex = 0;
        return false;
    }

    bool AddFirst(const T& value) {
        Node* node = TakeNode(value);
        node->prev = nullptr;
        node->next = first;
        if (first)
            first->prev = node;
        else
            last = node;
        first = node;
        ++size;
        current = node;
        currentIndex = 1;
        return false;
    }

    bool AddBefore(const T& value) {
        if (current == first)
            return AddFirst(value);
        if (!current)
            return AddLast(value);
        Node* node = TakeNode(value);
        node->next = current;
        node->prev = current->prev;
        current->prev->next = node;
        current->prev = node;
        current = node;
        ++size;
        return false;
    }

    // Answers true when an element was removed; the follower becomes current
    // under the same index, so a walk must not call Next after a Remove.
    bool Remove() {
        if (!current)
            return false;
        Node* node = current;
        if (node->prev)
            node->prev->next = node->next;
        else
            first = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            last = node->prev;
        current = node->next;
        if (!current)
            currentIndex = 0;
        --size;
        ReleaseNode(node);
        return true;
    }

    bool RemoveAll() {
        Node* node = first;
        while (node) {
            Node* next = node->next;
            ReleaseNode(node);
            node = next;
        }
        first = last = current = nullptr;
        currentIndex = 0;
        size = 0;
        return false;
    }

    // For owners that walk the chain themselves without moving the cursor.
    struct Node {
        T element; // first, so the node's address is the element's address
        Node* next;
        Node* prev;
    };
    Node* FirstNode() const { return first; }

private:
    static constexpr int memChunk = 20;

    static Node*& FreeList() {
        static Node* head = nullptr;
        return head;
    }

    // A free node is linked through its next field.
    static Node*& NextFree(void* storage) { return static_cast<Node*>(storage)->next; }

    static Node* TakeNode(const T& value) {
        Node* node = static_cast<Node*>(poolTake(FreeList(), memChunk, sizeof(Node), &NextFree, "list nodes"));
        ::new (static_cast<void*>(&node->element)) T(value);
        return node;
    }

    static void ReleaseNode(Node* node) {
        node->element.~T();
        poolGive(FreeList(), node, sizeof(Node), &NextFree);
    }

    void CopyFrom(const List& other) {
        for (Node* node = other.first; node; node = node->next)
            AddLast(node->element);
        First();
    }

    Node* first = nullptr;
    Node* last = nullptr;
    Node* current = nullptr;
    int32_t currentIndex = 0;
    int32_t size = 0;
};
