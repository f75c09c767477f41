/* This is a generated file, edit the .stub.php file instead.
 * Stub hash: 2b0e53d8ab817daa5c9238d01aa986bfd435dcd3 */

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_ming_setscale, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, scale, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_ming_useswfversion, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, version, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_swfbutton_keypress, 0, 1, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, key, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_SWFMovie___construct, 0, 0, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, version, IS_LONG, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_setRate, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, rate, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_setDimension, 0, 2, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, width, IS_DOUBLE, 0)
	ZEND_ARG_TYPE_INFO(0, height, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_setBackground, 0, 3, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, red, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, green, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, blue, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(arginfo_class_SWFMovie_add, 0, 1, SWFDisplayItem, 1)
	ZEND_ARG_OBJ_TYPE_MASK(0, object, SWFShape|SWFSprite|SWFBitmap|SWFButton|SWFAction, 0, NULL)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_remove, 0, 1, IS_VOID, 0)
	ZEND_ARG_OBJ_INFO(0, item, SWFDisplayItem, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_nextFrame, 0, 0, IS_VOID, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_save, 0, 1, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, filename, IS_STRING, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, compression, IS_LONG, 0, "-1")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_saveToFile, 0, 1, IS_LONG, 0)
	ZEND_ARG_INFO(0, stream)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, compression, IS_LONG, 0, "-1")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFMovie_output, 0, 0, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, compression, IS_LONG, 0, "-1")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_SWFSprite___construct, 0, 0, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFSprite_add arginfo_class_SWFMovie_add

#define arginfo_class_SWFSprite_remove arginfo_class_SWFMovie_remove

#define arginfo_class_SWFSprite_nextFrame arginfo_class_SWFMovie_nextFrame

#define arginfo_class_SWFShape___construct arginfo_class_SWFSprite___construct

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFShape_setLine, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, width, IS_DOUBLE, 0)
	ZEND_ARG_TYPE_INFO(0, red, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, green, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, blue, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, alpha, IS_LONG, 0, "255")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFShape_setLeftFill, 0, 1, IS_VOID, 0)
	ZEND_ARG_OBJ_TYPE_MASK(0, fill_or_red, SWFFill, MAY_BE_LONG|MAY_BE_NULL, NULL)
	ZEND_ARG_TYPE_INFO(0, green, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, blue, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, alpha, IS_LONG, 0, "255")
ZEND_END_ARG_INFO()

#define arginfo_class_SWFShape_setRightFill arginfo_class_SWFShape_setLeftFill

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(arginfo_class_SWFShape_addFill, 0, 1, SWFFill, 0)
	ZEND_ARG_OBJ_TYPE_MASK(0, fill_or_red, SWFBitmap, MAY_BE_LONG, NULL)
	ZEND_ARG_TYPE_INFO(0, green, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO(0, blue, IS_LONG, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, alpha, IS_LONG, 0, "255")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFShape_movePenTo, 0, 2, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, x, IS_DOUBLE, 0)
	ZEND_ARG_TYPE_INFO(0, y, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFShape_movePen arginfo_class_SWFShape_movePenTo

#define arginfo_class_SWFShape_drawLineTo arginfo_class_SWFShape_movePenTo

#define arginfo_class_SWFShape_drawLine arginfo_class_SWFShape_movePenTo

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFShape_drawCurveTo, 0, 4, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, controlx, IS_DOUBLE, 0)
	ZEND_ARG_TYPE_INFO(0, controly, IS_DOUBLE, 0)
	ZEND_ARG_TYPE_INFO(0, anchorx, IS_DOUBLE, 0)
	ZEND_ARG_TYPE_INFO(0, anchory, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFShape_drawCurve arginfo_class_SWFShape_drawCurveTo

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFShape_drawCircle, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, radius, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFShape_getPenX, 0, 0, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFShape_getPenY arginfo_class_SWFShape_getPenX

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_SWFBitmap___construct, 0, 0, 1)
	ZEND_ARG_INFO(0, file)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFBitmap_getWidth, 0, 0, IS_LONG, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFBitmap_getHeight arginfo_class_SWFBitmap_getWidth

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_SWFAction___construct, 0, 0, 1)
	ZEND_ARG_TYPE_INFO(0, script, IS_STRING, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFButton___construct arginfo_class_SWFSprite___construct

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFButton_addShape, 0, 2, IS_VOID, 0)
	ZEND_ARG_OBJ_TYPE_MASK(0, character, SWFShape|SWFBitmap|SWFSprite, 0, NULL)
	ZEND_ARG_TYPE_INFO(0, flags, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFButton_addAction, 0, 2, IS_VOID, 0)
	ZEND_ARG_OBJ_INFO(0, action, SWFAction, 0)
	ZEND_ARG_TYPE_INFO(0, flags, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFButton_setAction, 0, 1, IS_VOID, 0)
	ZEND_ARG_OBJ_INFO(0, action, SWFAction, 0)
	ZEND_ARG_TYPE_INFO(0, flags, IS_LONG, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFDisplayItem_moveTo arginfo_class_SWFShape_movePenTo

#define arginfo_class_SWFDisplayItem_move arginfo_class_SWFShape_movePenTo

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFDisplayItem_scaleTo, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, x, IS_DOUBLE, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, y, IS_DOUBLE, 1, "null")
ZEND_END_ARG_INFO()

#define arginfo_class_SWFDisplayItem_scale arginfo_class_SWFDisplayItem_scaleTo

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFDisplayItem_rotateTo, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, degrees, IS_DOUBLE, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFDisplayItem_rotate arginfo_class_SWFDisplayItem_rotateTo

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFDisplayItem_setDepth, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, depth, IS_LONG, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFDisplayItem_setMaskLevel arginfo_class_SWFDisplayItem_setDepth

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_SWFDisplayItem_setName, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, name, IS_STRING, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_SWFDisplayItem_remove arginfo_class_SWFMovie_nextFrame

#define arginfo_class_SWFDisplayItem_getDepth arginfo_class_SWFBitmap_getWidth

#define arginfo_class_SWFDisplayItem_getX arginfo_class_SWFShape_getPenX

#define arginfo_class_SWFDisplayItem_getY arginfo_class_SWFShape_getPenX

#define arginfo_class_SWFDisplayItem_getXScale arginfo_class_SWFShape_getPenX

#define arginfo_class_SWFDisplayItem_getYScale arginfo_class_SWFShape_getPenX

#define arginfo_class_SWFDisplayItem_getRotation arginfo_class_SWFShape_getPenX


ZEND_FUNCTION(ming_setscale);
/* Each declaration here names a C++ function that a table below points to, so one without a body
   fails when the extension is linked or loaded. The macros prefix the names, with zif_ for
   functions and with zim_ and the class for methods, which keeps SWFMovie::add and SWFSprite::add
   apart. */
ZEND_FUNCTION(ming_useswfversion);
ZEND_FUNCTION(swfbutton_keypress);
/* The version may be an int or null and has null as its default, so a plain new SWFMovie() fits
   the signature. */
ZEND_METHOD(SWFMovie, __construct);
ZEND_METHOD(SWFMovie, setRate);
ZEND_METHOD(SWFMovie, setDimension);
/* Three required ints and no alpha, unlike the colours of SWFShape, which end in an alpha that
   defaults to 255. */
ZEND_METHOD(SWFMovie, setBackground);
/* The declared return type is SWFDisplayItem or null, so scripts must be ready for null. SWFAction
   is among the accepted classes although characterOf gives no character for it, so an action needs
   a path of its own. */
ZEND_METHOD(SWFMovie, add);
ZEND_METHOD(SWFMovie, remove);
ZEND_METHOD(SWFMovie, nextFrame);
/* The three ways to write a movie differ in their first argument: save takes a filename,
   saveToFile a stream, which is left untyped because PHP has no type declaration for resources,
   and output neither. Each takes a compression that defaults to -1 and declares an int as its
   result. */
ZEND_METHOD(SWFMovie, save);
ZEND_METHOD(SWFMovie, saveToFile);
ZEND_METHOD(SWFMovie, output);
ZEND_METHOD(SWFSprite, __construct);
/* The add, remove and nextFrame of a sprite use the arginfo of SWFMovie through #define, so a
   change to the movie's signature changes the sprite's as well. */
ZEND_METHOD(SWFSprite, add);
ZEND_METHOD(SWFSprite, remove);
ZEND_METHOD(SWFSprite, nextFrame);
ZEND_METHOD(SWFShape, __construct);
/* Only the width is required, yet red, green and blue have no default in the arginfo. What a call
   with the width alone means is therefore settled by the method's own argument handling, and
   reflection can't show a default for them. */
ZEND_METHOD(SWFShape, setLine);
/* The first argument is a SWFFill, null, or the red part of a colour as an int; green, blue and
   alpha belong to the last form. setRightFill shares this signature. */
ZEND_METHOD(SWFShape, setLeftFill);
ZEND_METHOD(SWFShape, setRightFill);
/* Takes a SWFBitmap or a colour that starts with red, but not null, and declares a SWFFill that is
   not nullable: the kind of object that setLeftFill and setRightFill accept. */
ZEND_METHOD(SWFShape, addFill);
/* This signature of two required floats also serves movePen, drawLineTo, drawLine and the moveTo
   and move of SWFDisplayItem. Whether the numbers are a position or a distance can't be told from
   the arginfo. */
ZEND_METHOD(SWFShape, movePenTo);
ZEND_METHOD(SWFShape, movePen);
ZEND_METHOD(SWFShape, drawLineTo);
ZEND_METHOD(SWFShape, drawLine);
ZEND_METHOD(SWFShape, drawCurveTo);
ZEND_METHOD(SWFShape, drawCurve);
ZEND_METHOD(SWFShape, drawCircle);
ZEND_METHOD(SWFShape, getPenX);
ZEND_METHOD(SWFShape, getPenY);
/* `file` has no declared type, so the signature turns nothing away and the constructor has to sort
   out what it was given. */
ZEND_METHOD(SWFBitmap, __construct);
ZEND_METHOD(SWFBitmap, getWidth);
ZEND_METHOD(SWFBitmap, getHeight);
ZEND_METHOD(SWFAction, __construct);
ZEND_METHOD(SWFButton, __construct);
/* Accepts shapes, bitmaps and sprites; SWFButton is not in the list, so the signature leaves no
   room for a button within a button. */
ZEND_METHOD(SWFButton, addShape);
ZEND_METHOD(SWFButton, addAction);
/* Differs from addAction in that the flags are not required: one argument is enough here, while
   addAction needs both. */
ZEND_METHOD(SWFButton, setAction);
ZEND_METHOD(SWFDisplayItem, moveTo);
ZEND_METHOD(SWFDisplayItem, move);
/* y may be left out or null, so scaleTo(2.0) and scaleTo(2.0, null) both fit the signature. scale
   shares it. */
ZEND_METHOD(SWFDisplayItem, scaleTo);
ZEND_METHOD(SWFDisplayItem, scale);
ZEND_METHOD(SWFDisplayItem, rotateTo);
ZEND_METHOD(SWFDisplayItem, rotate);
ZEND_METHOD(SWFDisplayItem, setDepth);
ZEND_METHOD(SWFDisplayItem, setMaskLevel);
ZEND_METHOD(SWFDisplayItem, setName);
/* Takes no argument, as the item is the object itself; the remove of SWFMovie and SWFSprite takes
   the item instead. */
ZEND_METHOD(SWFDisplayItem, remove);
ZEND_METHOD(SWFDisplayItem, getDepth);
ZEND_METHOD(SWFDisplayItem, getX);
ZEND_METHOD(SWFDisplayItem, getY);
ZEND_METHOD(SWFDisplayItem, getXScale);
ZEND_METHOD(SWFDisplayItem, getYScale);
ZEND_METHOD(SWFDisplayItem, getRotation);


/* Each entry ties a PHP name to its C++ function and its arginfo, and the number of parameters is
   worked out from the size of the arginfo array. ZEND_FE_END is an empty entry at which
   registration stops; without it the engine would read on past the array. */
static const zend_function_entry ext_functions[] = {
	ZEND_FE(ming_setscale, arginfo_ming_setscale)
	ZEND_FE(ming_useswfversion, arginfo_ming_useswfversion)
	ZEND_FE(swfbutton_keypress, arginfo_swfbutton_keypress)
	ZEND_FE_END
};


/* The macro builds the C++ name from the class and the method, so both must match a ZEND_METHOD
   declaration above. PHP looks methods up without regard to case, so two entries that differ only
   in case would clash. */
static const zend_function_entry class_SWFMovie_methods[] = {
	ZEND_ME(SWFMovie, __construct, arginfo_class_SWFMovie___construct, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, setRate, arginfo_class_SWFMovie_setRate, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, setDimension, arginfo_class_SWFMovie_setDimension, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, setBackground, arginfo_class_SWFMovie_setBackground, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, add, arginfo_class_SWFMovie_add, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, remove, arginfo_class_SWFMovie_remove, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, nextFrame, arginfo_class_SWFMovie_nextFrame, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, save, arginfo_class_SWFMovie_save, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, saveToFile, arginfo_class_SWFMovie_saveToFile, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFMovie, output, arginfo_class_SWFMovie_output, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};


/* A sprite has the frame methods of a movie but none for rate, dimension, background or writing
   out; those are found on SWFMovie only. */
static const zend_function_entry class_SWFSprite_methods[] = {
	ZEND_ME(SWFSprite, __construct, arginfo_class_SWFSprite___construct, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFSprite, add, arginfo_class_SWFSprite_add, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFSprite, remove, arginfo_class_SWFSprite_remove, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFSprite, nextFrame, arginfo_class_SWFSprite_nextFrame, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};


/* The pairs such as movePenTo and movePen have separate C++ functions but one arginfo, so
   exchanging the two by mistake would compile without a word. */
static const zend_function_entry class_SWFShape_methods[] = {
	ZEND_ME(SWFShape, __construct, arginfo_class_SWFShape___construct, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, setLine, arginfo_class_SWFShape_setLine, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, setLeftFill, arginfo_class_SWFShape_setLeftFill, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, setRightFill, arginfo_class_SWFShape_setRightFill, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, addFill, arginfo_class_SWFShape_addFill, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, movePenTo, arginfo_class_SWFShape_movePenTo, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, movePen, arginfo_class_SWFShape_movePen, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, drawLineTo, arginfo_class_SWFShape_drawLineTo, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, drawLine, arginfo_class_SWFShape_drawLine, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, drawCurveTo, arginfo_class_SWFShape_drawCurveTo, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, drawCurve, arginfo_class_SWFShape_drawCurve, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, drawCircle, arginfo_class_SWFShape_drawCircle, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, getPenX, arginfo_class_SWFShape_getPenX, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFShape, getPenY, arginfo_class_SWFShape_getPenY, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};


/* The table is empty but for its end mark, so scripts can do no more with a fill than pass it on,
   for instance from addFill to setLeftFill. No constructor is declared here either. */
static const zend_function_entry class_SWFFill_methods[] = {
	ZEND_FE_END
};


/* The two getters take no argument and declare an int, where the position getters of SWFShape and
   SWFDisplayItem declare a float. */
static const zend_function_entry class_SWFBitmap_methods[] = {
	ZEND_ME(SWFBitmap, __construct, arginfo_class_SWFBitmap___construct, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFBitmap, getWidth, arginfo_class_SWFBitmap_getWidth, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFBitmap, getHeight, arginfo_class_SWFBitmap_getHeight, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};


/* An action has just its constructor, which requires the script as a string; after that it is only
   handed to other objects, such as a movie or a button. */
static const zend_function_entry class_SWFAction_methods[] = {
	ZEND_ME(SWFAction, __construct, arginfo_class_SWFAction___construct, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};


/* The constructor takes nothing, so a new button is filled through the other three methods. */
static const zend_function_entry class_SWFButton_methods[] = {
	ZEND_ME(SWFButton, __construct, arginfo_class_SWFButton___construct, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFButton, addShape, arginfo_class_SWFButton_addShape, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFButton, addAction, arginfo_class_SWFButton_addAction, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFButton, setAction, arginfo_class_SWFButton_setAction, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};


/* No constructor is listed: scripts get their items as the result of add on a movie or a sprite.
   setMaskLevel shares the one-int signature of setDepth, and getDepth declares an int while the
   other getters declare a float. */
static const zend_function_entry class_SWFDisplayItem_methods[] = {
	ZEND_ME(SWFDisplayItem, moveTo, arginfo_class_SWFDisplayItem_moveTo, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, move, arginfo_class_SWFDisplayItem_move, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, scaleTo, arginfo_class_SWFDisplayItem_scaleTo, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, scale, arginfo_class_SWFDisplayItem_scale, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, rotateTo, arginfo_class_SWFDisplayItem_rotateTo, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, rotate, arginfo_class_SWFDisplayItem_rotate, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, setDepth, arginfo_class_SWFDisplayItem_setDepth, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, setMaskLevel, arginfo_class_SWFDisplayItem_setMaskLevel, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, setName, arginfo_class_SWFDisplayItem_setName, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, remove, arginfo_class_SWFDisplayItem_remove, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, getDepth, arginfo_class_SWFDisplayItem_getDepth, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, getX, arginfo_class_SWFDisplayItem_getX, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, getY, arginfo_class_SWFDisplayItem_getY, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, getXScale, arginfo_class_SWFDisplayItem_getXScale, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, getYScale, arginfo_class_SWFDisplayItem_getYScale, ZEND_ACC_PUBLIC)
	ZEND_ME(SWFDisplayItem, getRotation, arginfo_class_SWFDisplayItem_getRotation, ZEND_ACC_PUBLIC)
	ZEND_FE_END
};

/* Meant to run once, while the module starts, as that is when PHP takes in internal classes. The
   seven functions after it follow the same steps for the other classes. */
static zend_class_entry *register_class_SWFMovie(void)
{
	/* `ce` is only a template on the stack; class_entry points to the lasting entry that the
	   engine makes from it. */
	zend_class_entry ce, *class_entry;

	/* Clears the template and then sets the name and the method table, so anything put into `ce`
	   before this line would be lost. */
	INIT_CLASS_ENTRY(ce, "SWFMovie", class_SWFMovie_methods);
	/* Registers the methods too, and the null means that there is no parent class. The result is
	   the live entry, so later settings have to go there and not into `ce`. */
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	/* The flags are added with |= because registration has already set some of its own. With these
	   two, serialize() and unserialize() refuse the objects, and scripts may add properties
	   without the deprecation notice that PHP gives otherwise. */
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	/* sizeof counts the closing zero, so 1 is taken off: 23 - 1 = 22 characters. The last argument
	   asks for a persistent string, as the class lives longer than a single request. */
	zend_string *attribute_name_AllowDynamicProperties_class_SWFMovie = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	/* The flag above is what the engine tests when a property is added; the attribute makes the
	   same fact visible to reflection. The 0 says that the attribute has no arguments. */
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFMovie, 0);
	/* Gives up this function's own hold on the name; the attribute keeps its own. For an interned
	   string the call does nothing. */
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFMovie);

	/* The caller needs this pointer to set up object creation and to test objects with
	   instanceof_function. */
	return class_entry;
}

/* A sprite is registered without a parent, so it is no SWFMovie to instanceof, although the two
   share three signatures. Code that accepts both must name both. */
static zend_class_entry *register_class_SWFSprite(void)
{
	zend_class_entry ce, *class_entry;

	INIT_CLASS_ENTRY(ce, "SWFSprite", class_SWFSprite_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	/* Classes that extend this one in PHP inherit both flags, so their objects can't be serialized
	   by default either. */
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	zend_string *attribute_name_AllowDynamicProperties_class_SWFSprite = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFSprite, 0);
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFSprite);

	return class_entry;
}

/* SWFShape has no parent and none of the classes here extends it, which is why signatures that
   accept several kinds of object list each class by name. */
static zend_class_entry *register_class_SWFShape(void)
{
	zend_class_entry ce, *class_entry;

	INIT_CLASS_ENTRY(ce, "SWFShape", class_SWFShape_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	/* These objects stand for C++ data that the property table doesn't hold, so a serialized copy
	   would come back without its shape. */
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	zend_string *attribute_name_AllowDynamicProperties_class_SWFShape = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFShape, 0);
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFShape);

	return class_entry;
}

/* A class without methods still needs its registration: the signatures of addFill, setLeftFill and
   setRightFill name SWFFill, and a type check can only succeed for a class that exists. */
static zend_class_entry *register_class_SWFFill(void)
{
	zend_class_entry ce, *class_entry;

	INIT_CLASS_ENTRY(ce, "SWFFill", class_SWFFill_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	zend_string *attribute_name_AllowDynamicProperties_class_SWFFill = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFFill, 0);
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFFill);

	return class_entry;
}

/* A bitmap is not a kind of SWFShape to PHP, even though characterOf hands out a shape for it.
   That is why characterOf tests for this class separately. */
static zend_class_entry *register_class_SWFBitmap(void)
{
	zend_class_entry ce, *class_entry;

	INIT_CLASS_ENTRY(ce, "SWFBitmap", class_SWFBitmap_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	zend_string *attribute_name_AllowDynamicProperties_class_SWFBitmap = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFBitmap, 0);
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFBitmap);

	return class_entry;
}

/* SWFAction is the one class that both SWFMovie::add and the action methods of SWFButton name, so
   a change of its name here has to be made in those signatures as well. */
static zend_class_entry *register_class_SWFAction(void)
{
	zend_class_entry ce, *class_entry;

	INIT_CLASS_ENTRY(ce, "SWFAction", class_SWFAction_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	zend_string *attribute_name_AllowDynamicProperties_class_SWFAction = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFAction, 0);
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFAction);

	return class_entry;
}

/* The name given here is the one that scripts, the type lists in the arginfo and the messages of
   characterOf use; the four have to stay the same. */
static zend_class_entry *register_class_SWFButton(void)
{
	zend_class_entry ce, *class_entry;

	INIT_CLASS_ENTRY(ce, "SWFButton", class_SWFButton_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	zend_string *attribute_name_AllowDynamicProperties_class_SWFButton = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFButton, 0);
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFButton);

	return class_entry;
}

/* The class that add declares as its result and that SWFMovie::remove requires as its argument, so
   it must be registered for either to work. */
static zend_class_entry *register_class_SWFDisplayItem(void)
{
	zend_class_entry ce, *class_entry;

	INIT_CLASS_ENTRY(ce, "SWFDisplayItem", class_SWFDisplayItem_methods);
	class_entry = zend_register_internal_class_ex(&ce, NULL);
	/* Scripts can hang data of their own on an item as dynamic properties, which this flag keeps
	   free of notices. */
	class_entry->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE|ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;

	zend_string *attribute_name_AllowDynamicProperties_class_SWFDisplayItem = zend_string_init_interned("AllowDynamicProperties", sizeof("AllowDynamicProperties") - 1, 1);
	zend_add_class_attribute(class_entry, attribute_name_AllowDynamicProperties_class_SWFDisplayItem, 0);
	zend_string_release(attribute_name_AllowDynamicProperties_class_SWFDisplayItem);

	return class_entry;
}
