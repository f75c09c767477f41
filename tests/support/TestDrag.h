// Drags from another program (a file manager) onto a window, as Qt hands them to it.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace tevrano::test {

// What a file manager's drag of `paths` carries: their URLs, and their names as text, as most
// file managers add.
inline std::unique_ptr<QMimeData> DraggedFiles(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    data->setText(paths.join(u'\n'));
    return data;
}

// Drags `data` from another program over the middle of `over` and drops it there, as Qt
// hands such a drag to a window: to the nearest widget from `over` upwards that takes drops,
// which sees the drag enter and move, and gets the drop only when it took the drag (or when
// `dropAnyway`). Returns the action the widget took, Qt::IgnoreAction when it refused.
inline Qt::DropAction DragAndDrop(QWidget* over, const QMimeData& data,
                                  Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction |
                                                            Qt::LinkAction,
                                  bool dropAnyway = false) {
    QWidget* target = over;
    while (target != nullptr && !target->acceptDrops())
        target = target->parentWidget();
    if (target == nullptr)
        return Qt::IgnoreAction;
    const QPoint at = over->mapTo(target, over->rect().center());
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    if (enter.isAccepted())
        QApplication::sendEvent(target, &move);
    const bool taken = enter.isAccepted() && move.isAccepted();
    if (!taken && !dropAnyway)
        return Qt::IgnoreAction;
    QDropEvent drop(at, offered, &data, Qt::NoButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    return taken && drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

}  // namespace tevrano::test
