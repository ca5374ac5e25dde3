#pragma once
// Every control of the examcontrols library with sample content, one view each.
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

struct TGalleryView {
    QString name;                      // file name stem of its screenshot
    QString caption;                   // shown in the gallery's list
    std::function<QWidget *()> create; // a new top-level widget holding the view
};

std::vector<TGalleryView> GalleryViews();
