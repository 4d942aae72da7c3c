-- The demonstration database of custdemo: salesdb7 and its customer table, with a few
-- customers.  Each statement ends with a semicolon at the end of a line.
create database salesdb7 with log;

create table customer (
    customer_num serial not null,
    fname char(15),
    lname char(15),
    company char(20),
    address1 char(20),
    address2 char(20),
    city char(15),
    state char(2),
    zipcode char(5),
    phone char(18),
    primary key (customer_num)
);

insert into customer values (1, 'Ludwig', 'Pauli', 'All Sports Supplies', '213 Erstwild Court', '', 'Sunnyvale', 'CA', '94086', '408-789-8075');
insert into customer values (2, 'Carole', 'Sadler', 'Sports Spot', '785 Geary St', '', 'San Francisco', 'CA', '94117', '415-822-1289');
insert into customer values (3, 'Philip', 'Currie', 'Phil''s Sports', '654 Poplar', 'P. O. Box 3498', 'Palo Alto', 'CA', '94303', '415-328-4543');
insert into customer values (4, 'Anthony', 'Higgins', 'Play Ball!', 'East Shopping Cntr.', '422 Bay Road', 'Redwood City', 'CA', '94026', '415-368-1100');
