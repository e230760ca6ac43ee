#pragma once

#include <QIcon>

#include <array>

class CPrefetchUrl;

/// The pictures of the queue tree and its legend, in this order.
enum QueueImage : int {
    kImageNotLoaded = 0,   ///< "Not loaded URL or image"
    kImageGroup = 1,       ///< an image group ("Images")
    kImageLoadedUrl = 2,   ///< "Loaded URL"
    kImageFailedUrl = 3,   ///< "Failed URL"
    kImageLoadedImage = 4, ///< "Loaded image"
    kImageFailedImage = 5, ///< "Failed image"
    kImageLoadedAccel = 6, ///< "Loaded \"Accelerate Now\" URL"
    kImageFailedAccel = 7, ///< "Failed \"Accelerate Now\" URL"
    kImageLoading = 8,     ///< "Currently loading URL or image"
    kQueueImageCount = 9
};

using QueueIcons = std::array<QIcon, kQueueImageCount>;

/// The pictures (16 x 15 pixels, drawn here) of the queue images, by image number; drawn at
/// the first call (the first item shown, not the page's creation), and shared by every view.
const QueueIcons& MakeQueueIcons();

/// The image of an item that shows this URL. `acceleratedRoot`: the item is a top-level
/// item whose root was made by Accelerate Now. The image thus belongs to the item: the same
/// URL may look different below another root.
int QueueImageOf(const CPrefetchUrl& url, bool acceleratedRoot);
