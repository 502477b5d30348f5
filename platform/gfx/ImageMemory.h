#pragma once
// Fresh memory of a large picture costs a page fault per 4 KB page at its
// first touch: on a loaded or virtual machine that is more than the work on
// the pixels. AdviseHugePages advises a picture's pixels (4 MB and more) for
// huge pages, so that they fault in 2 MB at a time where the system grants
// them; a hint, and nothing for smaller pictures.
class QImage;

namespace platform {

void AdviseHugePages(QImage& image);

} // namespace platform
