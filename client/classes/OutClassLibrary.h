#pragma once

#include <functional>

class IOutClassWidget;
class QWidget;

// The maker and destroyer of one client's out-of-class page: the content
// area shows it, the teacher's and the student's libraries give it.
//
// Threads: GUI thread.
struct OutClassLibrary
{
    std::function<IOutClassWidget*(QWidget* parent)> create;
    std::function<void(IOutClassWidget* page)> destroy;
};
