-- A subscript that is a constant integer expression becomes its value.
fetch c1 into :a[2+3*4], :a[(2+3)*4], :a[-1+5]
;;
-- Any other subscript stays as written; so does a division by zero; empty brackets stay empty.
fetch c1 into :a[i+1], :a[10/0], :a[]
;;
-- A ';' inside a subscript: semantic error 14.
close :a[i;j]
;;
-- An indicator follows its variable inside an expression as well.
select a from t where b = :v indicator :vi and c = :w :wi
;;
-- A SELECT's INTO list holds the references with their indicators.
select a, b into :x indicator :xi, :y from t
;;
-- A question mark outside the text of a PREPARE is refused ...
select a from t where b = ?
;;
-- ... and inside one it is a parameter marker.
-- inliteral
select a from t where b = ?
;;
-- An indicator after a parameter marker (not a host variable): index 135.
-- inliteral
select a from t where b = ? indicator :i
;;
-- A DATETIME value of SET DESCRIPTOR that its qualifier cannot take: index 14.
set descriptor 'd' value 1 data = datetime(2020-13-45 03:04:05.678) year to fraction(3)
;;
-- Host variables as names and escapes in the other families' statements.
select a from t, table(:coll) c where b like :pat escape :esc
;;
-- A host variable as the user of SET SESSION AUTHORIZATION.
set session authorization to :u
;;
-- A schema's statements, built under the schema mark.
create schema authorization joe
  create table t (a int)
  create view v as select a from t
  grant select on t to public
;;
-- A failing statement abandons the list with one diagnostic.
close c1; fetch
;;
-- Two statements of the family in one list.
open c1; close c1
