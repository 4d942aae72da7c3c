$define A A;
int a = A;
$define B "abc\
 def";
# 12 "x.ec"
#line
