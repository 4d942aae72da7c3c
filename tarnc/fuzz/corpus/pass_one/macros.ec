int a;
$define TEN 10;
int b = TEN;
