// The report library's heading rule: the company logo placed once per
// report, and the heading labels moved beside it. Reports built in code call
// AlinearTitulos from their before-print event with a flag of their own.
#pragma once

#include <cstdint>
#include <vector>

struct LayoutComponent;

// The picture `bytes` holds into `image` (its PictureImage); the image is
// visible only when a picture loads. Answers whether it did.
bool LoadImagen(const std::vector<uint8_t>& bytes, LayoutComponent& image);

// Only while `done` is false: `done` := true; the company table Sempresas is
// read (opened and closed here); when its FE_LOGOREPORTE is set and FE_LOGO
// holds a picture, the picture goes into `image`, `title` moves to the
// image's right (+2), `second` takes that left and shrinks by the image's
// width, `third` (when given) takes that left and `second`'s new width, and
// `fourth` (when given) that left. Otherwise nothing moves.
void AlinearTitulos(bool& done, LayoutComponent& image, LayoutComponent& title, LayoutComponent& second,
                    LayoutComponent* third = nullptr, LayoutComponent* fourth = nullptr);
