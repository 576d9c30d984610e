// The error messages of the script machine, as CP932 bytes (scripts/cp932-literal makes them).
#pragma once

// 範囲外バッファアクセス\nBufNo = %d
#define MSG_BUFFER_RANGE "\x94\xcd\x88\xcd\x8aO\x83o\x83" "b\x83t\x83@\x83" "A\x83N\x83Z\x83X\nBufNo = %d"
// バッファ内容が違う\nBufNo = %d\n要求タイプ = %d\nバッファタイプ = %d
#define MSG_BUFFER_KIND                                                                     \
    "\x83o\x83" "b\x83t\x83@\x93\xe0\x97" "e\x82\xaa\x88\xe1\x82\xa4\nBufNo = %d\n\x97v\x8b\x81" \
    "\x83^\x83" "C\x83v = %d\n\x83o\x83" "b\x83t\x83@\x83^\x83" "C\x83v = %d"
// コールのネストが深すぎます
#define MSG_CALL_TOO_DEEP "\x83R\x81[\x83\x8b\x82\xcc\x83l\x83X\x83g\x82\xaa\x90[\x82\xb7\x82\xac\x82\xdc\x82\xb7"
// コールに対応しない RETURN 命令
#define MSG_RETURN_WITHOUT_CALL "\x83R\x81[\x83\x8b\x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xc8\x82\xa2 RETURN \x96\xbd\x97\xdf"
// コールバッファがスクリプトでもＤＬＬでもない\nBufNo = %d
#define MSG_CALL_BUFFER_KIND                                                                  \
    "\x83R\x81[\x83\x8b\x83o\x83" "b\x83t\x83@\x82\xaa\x83X\x83N\x83\x8a\x83v\x83g\x82\xc5\x82\xe0" \
    "\x82" "c\x82k\x82k\x82\xc5\x82\xe0\x82\xc8\x82\xa2\nBufNo = %d"
// ファイル読み込みエラー\nFilename = %s\nFileNo = %d
#define MSG_FILE_READ "\x83t\x83@\x83" "C\x83\x8b\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83G\x83\x89\x81[\nFilename = %s\nFileNo = %d"
// 不正な命令コード\nCode = %d\nPosition = %d   (a byte without a handler)
#define MSG_BAD_OPCODE "\x95s\x90\xb3\x82\xc8\x96\xbd\x97\xdf\x83R\x81[\x83h\nCode = %d\nPosition = %d"
// スクリプトの範囲外を実行\nPosition = %d   (code ran or jumped outside the image)
#define MSG_OUTSIDE_IMAGE "\x83X\x83N\x83\x8a\x83v\x83g\x82\xcc\x94\xcd\x88\xcd\x8aO\x82\xf0\x8e\xc0\x8d" "s\nPosition = %d"

// ---- Blits and composition ----
// 描画先バッファが画像でもウインドウでもない\nBufNo = %d
#define MSG_DRAW_TARGET_KIND                                                                   \
    "\x95`\x89\xe6\x90\xe6\x83o\x83" "b\x83t\x83@\x82\xaa\x89\xe6\x91\x9c\x82\xc5\x82\xe0\x83" \
    "E\x83" "C\x83\x93\x83h\x83" "E\x82\xc5\x82\xe0\x82\xc8\x82\xa2\nBufNo = %d"
// ２つの画像でサイズが異なる
#define MSG_IMAGE_SIZES_DIFFER "\x82Q\x82\xc2\x82\xcc\x89\xe6\x91\x9c\x82\xc5\x83T\x83" "C\x83Y\x82\xaa\x88\xd9\x82\xc8\x82\xe9"
// ２つの画像にαチャンネルが必要
#define MSG_IMAGES_NEED_ALPHA "\x82Q\x82\xc2\x82\xcc\x89\xe6\x91\x9c\x82\xc9\x83\xbf\x83`\x83\x83\x83\x93\x83l\x83\x8b\x82\xaa\x95K\x97v"

// ---- Fonts and text drawing ----
// フォントか色の指定が間違っている\nColor = %d\nFont = %d
#define MSG_FONT_OR_COLOUR                                                                         \
    "\x83t\x83H\x83\x93\x83g\x82\xa9\x90" "F\x82\xcc\x8ew\x92\xe8\x82\xaa\x8a\xd4\x88\xe1\x82\xc1\x82\xc4\x82" \
    "\xa2\x82\xe9\nColor = %d\nFont = %d"

// ---- Save stream ----
// データの形式が異常   (a save record of the wrong kind, or none left)
#define MSG_SAVE_DATA_FORMAT "\x83" "f\x81[\x83^\x82\xcc\x8c`\x8e\xae\x82\xaa\x88\xd9\x8f\xed"
// 書き込み文字列が長すぎる\n%s%d
#define MSG_STRING_TOO_LONG "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xe9\n%s%d"

// ---- Strings, data blocks and line tables ----
// 範囲外変数アクセス（読み取り）\n%s%d
#define MSG_VARIABLE_READ_RANGE \
    "\x94\xcd\x88\xcd\x8aO\x95\xcf\x90\x94\x83" "A\x83N\x83Z\x83X\x81i\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x81j\n%s%d"
// 範囲外変数アクセス（書き込み）\n%s%d
#define MSG_VARIABLE_WRITE_RANGE \
    "\x94\xcd\x88\xcd\x8aO\x95\xcf\x90\x94\x83" "A\x83N\x83Z\x83X\x81i\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x81j\n%s%d"
// 範囲外変数アクセス（書き込み）   (a run of global integers that does not fit)
#define MSG_VARIABLE_RUN_RANGE \
    "\x94\xcd\x88\xcd\x8aO\x95\xcf\x90\x94\x83" "A\x83N\x83Z\x83X\x81i\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x81j"
// バッファはデータブロックではない\nBufNo = %d\n
#define MSG_NOT_DATA_BLOCK                                                                         \
    "\x83o\x83" "b\x83t\x83@\x82\xcd\x83" "f\x81[\x83^\x83u\x83\x8d\x83" "b\x83N\x82\xc5\x82\xcd\x82" \
    "\xc8\x82\xa2\nBufNo = %d\n"
// データブロックの範囲外へのアクセス\nBufNo = %d\nIndex = %d\n
#define MSG_DATA_INDEX_RANGE                                                                       \
    "\x83" "f\x81[\x83^\x83u\x83\x8d\x83" "b\x83N\x82\xcc\x94\xcd\x88\xcd\x8aO\x82\xd6\x82\xcc\x83" \
    "A\x83N\x83Z\x83X\nBufNo = %d\nIndex = %d\n"

// ---- Sound ----
// ファイル読み込みエラー\nBufNo = %d\nFilename = %s\nFileNo = %d   (a sound stream that cannot be opened)
#define MSG_SOUND_FILE_READ \
    "\x83t\x83@\x83" "C\x83\x8b\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83G\x83\x89\x81[\nBufNo = %d\nFilename = %s\nFileNo = %d"

// ---- Plug-ins ----
// ＤＬＬの読み込み失敗\nBufNo = %d\nDllName = %s
#define MSG_PLUGIN_LOAD "\x82" "c\x82k\x82k\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x8e\xb8\x94s\nBufNo = %d\nDllName = %s"
