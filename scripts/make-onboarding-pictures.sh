#!/bin/bash
# Renders the before/after pictures of the onboarding tour from our own scene
# drawings (modules/qvStandalone/onboarding/resources/scenes) with ImageMagick,
# in the three sizes the tour picks by screen resolution. Run by hand when a
# scene changes; the pictures are kept in the tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/../modules/qvStandalone/onboarding/resources" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { convert -background none "$here/scenes/$1.svg" "$tmp/$1.png"; }
for scene in landscape fabric chart facade branches; do render $scene; done
# The night sky behind the landscape, and the fine weave inside the coat
# shape of the fabric scene (its black area).
convert -size 600x400 gradient:'#0d1b3a'-'#e38a5a' "$tmp/landscape.png" -composite "$tmp/landscape.png"
convert -size 600x400 xc: -fx '(floor((i*0.99+j*0.14)/3)%2)*0.75+0.12' \
    +level-colors '#2c3e66','#d9dde8' "$tmp/weave.png"
convert "$tmp/fabric.png" -alpha extract "$tmp/coat.png"
convert -size 600x400 xc:'#6e5a48' "$tmp/weave.png" "$tmp/coat.png" -composite -fill '#d4b483' \
    -draw 'circle 300,120 314,120' -draw 'circle 300,200 314,200' -draw 'circle 300,280 314,280' "$tmp/fabric.png"
for scene in chart facade branches; do convert "$tmp/$scene.png" -background white -flatten "$tmp/$scene.png"; done

# pair number, effect for the original, effect for the processed picture, scene
make_pair() {
    local n=$1 scene=$2 original=$3 processed=$4
    eval "convert \"$tmp/$scene.png\" $original \"$tmp/${n}_original.png\""
    eval "convert \"$tmp/$scene.png\" $processed \"$tmp/${n}_processed.png\""
}
# 1 digital noise at high ISO, 2 aliasing of a fine weave, 3 an old camera's
# noisy and flat raw, 4 a soft lens, 5 vignetting, 6 barrel distortion,
# 7 lateral chromatic aberration.
make_pair 1 landscape "-brightness-contrast -8x0 -seed 11 -attenuate 1.6 +noise Gaussian" "-brightness-contrast -4x4"
make_pair 2 fabric "-sample 34% -sample 600x400!" "-resize 34% -resize 600x400!"
make_pair 3 landscape "-level 18%,88% -modulate 100,70 -seed 7 -attenuate 1.2 +noise Poisson -blur 0x0.6" "-modulate 100,110"
make_pair 4 chart "-blur 0x2.6" "-unsharp 0x1"
make_pair 5 landscape "\\( +clone -fill black -colorize 100 -fill white -draw 'ellipse 300,200 250,175 0,360' -blur 0x70 \\) -compose multiply -composite" ""
make_pair 6 facade "-virtual-pixel black -distort Barrel '0.0 0.0 0.12 0.88'" ""
# red and blue planes shifted apart, as a lens that bends colours differently
convert "$tmp/branches.png" -separate \( -clone 0 -roll +5+0 \) \( -clone 2 -roll -5+0 \) \
    -delete 0,2 -swap 0,1 -combine "$tmp/7_original.png"
cp "$tmp/branches.png" "$tmp/7_processed.png"

# Three pictures side by side must leave the tour at its own 1034 pixels, so
# that it fits a 1024-pixel-wide screen. The UHD pictures are 1.5 times the
# FHD ones: they serve every pixel ratio from 1.5 up, where they must take no
# more room than the FHD ones at 1, or the tour outgrows a full-HD screen at
# 150 %; the HD ones likewise at 0.75.
for size in "HD 180x120" "FHD 240x160" "UHD 360x240"; do
    set -- $size
    mkdir -p "$here/images/Onboarding/$1"
    for n in 1 2 3 4 5 6 7; do
        for kind in original processed; do
            convert "$tmp/${n}_$kind.png" -resize "$2!" -strip -colors 256 -define png:compression-level=9 \
                "PNG8:$here/images/Onboarding/$1/${n}_$kind.png"
        done
    done
done
