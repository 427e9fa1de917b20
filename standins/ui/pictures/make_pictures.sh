#!/bin/sh
# Draws the nine screen pictures of the UI.dll stand-in as 8-bit BMPs.
# Run again after changing a drawing; the BMPs are committed so a build
# needs no ImageMagick. Sizes: 200x260 for the screens whose texts start
# near x=150 dialog units, 150x200 for the progress screen's stage pictures.
set -eu
cd "$(dirname "$0")"
FONT=DejaVu-Sans
BOLD=DejaVu-Sans-Bold

# device BODY_COLOUR SCREEN_COLOUR LABEL OUTPUT [EXTRA DRAW ARGS...]
device() {
    colour=$1 screen=$2 label=$3 out=$4
    shift 4
    convert -size 200x260 xc:'#F4F6FA' \
        -fill '#DDE3EE' -draw 'roundrectangle 8,8 192,252 14,14' \
        -fill "$colour" -stroke '#2B3440' -strokewidth 2 -draw 'roundrectangle 55,30 145,200 12,12' \
        -fill "$screen" -stroke '#2B3440' -strokewidth 1 -draw 'rectangle 65,45 135,150' \
        -fill '#2B3440' -stroke none -draw 'circle 100,175 100,186' \
        -fill '#8A96A8' -draw 'roundrectangle 80,160 90,165 2,2' -draw 'roundrectangle 110,160 120,165 2,2' \
        -gravity center "$@" \
        -stroke none -strokewidth 1 -fill '#2B3440' -font "$BOLD" -pointsize 14 -gravity south -annotate +0+22 "$label" \
        +dither -type Palette -colors 64 -compress None BMP3:"$out"
}

# stage COLOUR LABEL OUTPUT [EXTRA DRAW ARGS...]
stage() {
    colour=$1 label=$2 out=$3
    shift 3
    convert -size 150x200 xc:'#F4F6FA' \
        -fill "$colour" -stroke '#2B3440' -strokewidth 2 -draw 'roundrectangle 15,15 135,150 14,14' \
        -stroke none "$@" \
        -stroke none -strokewidth 1 -fill '#2B3440' -font "$BOLD" -pointsize 13 -gravity south -annotate +0+18 "$label" \
        +dither -type Palette -colors 64 -compress None BMP3:"$out"
}

device '#C9D3E3' '#6FA8DC' 'Handheld' device.bmp \
    -fill white -font "$FONT" -pointsize 11 -annotate +0-40 'Flashmend'

device '#C9D3E3' '#93C47D' 'In its cradle' cradle.bmp \
    -fill '#7A8699' -stroke '#2B3440' -strokewidth 2 -draw 'roundrectangle 40,186 160,212 8,8' \
    -stroke '#2B3440' -strokewidth 3 -draw 'line 160,199 185,199'

device '#C9D3E3' '#FFD966' 'Step 2: reset' step2.bmp \
    -fill '#CC0000' -stroke none -draw 'polygon 20,170 48,175 20,180' \
    -fill '#2B3440' -font "$BOLD" -pointsize 28 -annotate +0-40 '2'

device '#C9D3E3' '#F6B26B' 'Try again' retry1.bmp \
    -fill '#2B3440' -font "$BOLD" -pointsize 30 -annotate +0-40 '1'

device '#C9D3E3' '#F6B26B' 'Try once more' retry2.bmp \
    -fill '#2B3440' -font "$BOLD" -pointsize 30 -annotate +0-40 '2'

device '#C9D3E3' '#E06666' 'Not recovered' failed.bmp \
    -stroke white -strokewidth 8 -draw 'line 80,70 120,125' -draw 'line 120,70 80,125'

stage '#CFE2F3' 'Radio image' radio.bmp \
    -fill '#2B3440' -draw 'rectangle 71,60 79,120' \
    -fill none -stroke '#3D85C6' -strokewidth 4 \
    -draw 'arc 55,45 95,85 200,340' -draw 'arc 40,30 110,100 200,340' -draw 'arc 25,15 125,115 210,330'

stage '#D9EAD3' 'Extended image' extended.bmp \
    -fill '#38761D' -draw 'rectangle 45,45 105,115' \
    -fill '#B6D7A8' -draw 'rectangle 55,55 95,105' \
    -fill '#38761D' -draw 'rectangle 35,55 45,60' -draw 'rectangle 35,75 45,80' -draw 'rectangle 35,95 45,100' \
    -draw 'rectangle 105,55 115,60' -draw 'rectangle 105,75 115,80' -draw 'rectangle 105,95 115,100'

stage '#FCE5CD' 'Operating system' system.bmp \
    -fill '#E69138' -draw 'rectangle 40,45 73,78' -fill '#6AA84F' -draw 'rectangle 77,45 110,78' \
    -fill '#3D85C6' -draw 'rectangle 40,82 73,115' -fill '#F1C232' -draw 'rectangle 77,82 110,115'
