#!/usr/bin/env bash
# Draws the program's two pictures with ImageMagick: the wallpaper res/kabe.bmp (200x200, 8 bits per pixel,
# 256-entry palette, uncompressed) and the icon res/icon1.ico (32x32, 256 colours). Both show a sitting dog.
# Run it from anywhere; it rewrites both files. The build only uses the committed files.
set -euo pipefail
res="$(cd "$(dirname "$0")/.." && pwd)/res"

# -compress None: without it the BMP comes out RLE8. The gradients keep the colour count above 16, or the
# palette options would give 4 or 1 bits per pixel.
palette_opts=(-alpha off -dither None -colors 256 -type Palette -depth 8)

convert -size 200x200 gradient:'#bfe3ff-#fff6d8' \
    -fill '#8cc46a' -draw 'rectangle 0,150 199,199' \
    -fill '#79b35a' -draw 'ellipse 40,160 30,6 0,360' -draw 'ellipse 165,175 28,5 0,360' \
    -fill '#f4d35e' -draw 'circle 168,32 168,50' \
    -fill white -draw 'ellipse 45,35 22,9 0,360' -draw 'ellipse 62,30 16,8 0,360' \
    -fill '#9a6236' -stroke '#5b3516' -strokewidth 2 \
    -draw 'ellipse 140,128 14,6 200,340' \
    -draw 'ellipse 100,135 38,32 0,360' \
    -draw 'ellipse 80,163 10,8 0,360' -draw 'ellipse 120,163 10,8 0,360' \
    -fill '#b57a45' -draw 'ellipse 100,82 34,30 0,360' \
    -fill '#6b3d1c' -draw 'ellipse 68,80 10,24 0,360' -draw 'ellipse 132,80 10,24 0,360' \
    -fill '#f2dcc0' -stroke none -draw 'ellipse 100,98 16,12 0,360' -draw 'ellipse 100,140 18,20 0,360' \
    -fill '#1e1208' -draw 'circle 88,76 88,81' -draw 'circle 112,76 112,81' \
    -draw 'ellipse 100,92 6,4 0,360' \
    -fill white -draw 'circle 90,74 90,75.5' -draw 'circle 114,74 114,75.5' \
    -fill '#e8747c' -draw 'ellipse 100,106 4,6 0,180' \
    -fill '#d8303c' -stroke '#5b3516' -strokewidth 1 -draw 'rectangle 80,111 120,115' \
    -fill '#f4d35e' -draw 'circle 100,119 100,122' \
    "${palette_opts[@]}" -compress None BMP3:"$res/kabe.bmp"

convert -size 32x32 gradient:'#9fd0ff-#fff2c8' \
    -fill '#6b3d1c' -stroke none -draw 'ellipse 7,13 4,9 0,360' -draw 'ellipse 25,13 4,9 0,360' \
    -fill '#b57a45' -stroke '#5b3516' -strokewidth 1 -draw 'ellipse 16,17 11,11 0,360' \
    -fill '#f2dcc0' -stroke none -draw 'ellipse 16,23 6,5 0,360' \
    -fill '#1e1208' -draw 'circle 12,15 12,16.5' -draw 'circle 20,15 20,16.5' -draw 'ellipse 16,21 2.5,1.8 0,360' \
    -fill '#e8747c' -draw 'ellipse 16,25 1.5,2 0,180' \
    "${palette_opts[@]}" ICO:"$res/icon1.ico"
