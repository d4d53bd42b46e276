/*
 * Reduces the boxes recorded by boxesShownBy to their unrendered texts, markup included.
 */
#include "modal_catcher.h"

#include "message_boxes.h"

QStringList runAnsweringMessageBoxes(const std::function<void()>& action)
{
    QStringList texts;
    for (const ShownBox& box : boxesShownBy(action))
        texts << box.text;
    return texts;
}
