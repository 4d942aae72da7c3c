$ifdef A;
$ifdef B;
int a;
$elif C;
$else;
$endif;
$endif;
